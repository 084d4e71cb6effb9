#pragma once

#include <array>

#include "kxFileReaderSeriesAdjustable2Dialog.h"
#include "kxQDialogQt.h"
#include "ui_kxFileReaderSeriesAdjustable2DialogQt.h"

class QComboBox;
class QLabel;
class QSpinBox;

// The file-series dialog: shows the process-wide series model, lets the user
// assign each counter of the file names to a dimension (with or without
// delimiters) and the voxel size, and writes every change into the model at
// once. The reading-sequence table shows at most kMaxTableRows rows and
// kMaxTableColumns columns and says so when a layout is larger. On a screen
// smaller than the form the window shrinks to the screen and its contents
// scroll above the buttons. GUI thread only; made once at start-up and
// never deleted.
class kxFileReaderSeriesAdjustable2DialogQt : public kxQDialogQt,
                                              public kxFileReaderSeriesAdjustable2Dialog
{
  Q_OBJECT

public:
  static constexpr uint64_t kMaxTableRows = 500;
  static constexpr uint64_t kMaxTableColumns = 100;

  explicit kxFileReaderSeriesAdjustable2DialogQt(QWidget* parent);
  ~kxFileReaderSeriesAdjustable2DialogQt() override;

  bool Execute() override;
  // Refreshes every widget from the model without calling any slot.
  void UpdateView() override;
  kxMousePointer* GetMousePointer() override;
  void FillDimensionCombos(QComboBox* combo);

private slots:
  void on_mDimensionsTabWidget_currentChanged(int tab);
  void on_mIndexComboBox1_activated(int choice);
  void on_mIndexComboBox2_activated(int choice);
  void on_mIndexComboBox3_activated(int choice);
  void on_mIndexComboBox4_activated(int choice);
  void on_mIndexComboBox5_activated(int choice);
  void on_mIndexComboBox6_activated(int choice);
  void on_mIndexComboBox7_activated(int choice);
  void on_mIndexComboBox8_activated(int choice);
  void on_mIndexComboBox9_activated(int choice);
  void on_mIndexComboBox10_activated(int choice);
  void on_mCounterComboBox1_activated(int choice);
  void on_mCounterComboBox2_activated(int choice);
  void on_mCounterComboBox3_activated(int choice);
  void on_mCounterComboBox4_activated(int choice);
  void on_mCounterComboBox5_activated(int choice);
  void on_mCounterSizeSpinBox1_valueChanged(int value);
  void on_mCounterSizeSpinBox2_valueChanged(int value);
  void on_mCounterSizeSpinBox3_valueChanged(int value);
  void on_mCounterSizeSpinBox4_valueChanged(int value);
  void on_mCounterSizeSpinBox5_valueChanged(int value);
  void on_mVoxelSizeXLineEdit_ValueChanged();
  void on_mVoxelSizeYLineEdit_ValueChanged();
  void on_mVoxelSizeZLineEdit_ValueChanged();
  void on_mOkCancelButtonBox_accepted();
  void on_mOkCancelButtonBox_rejected();

private:
  // Combo k (from 1) stands for one of the last ten counters.
  uint64_t GetCounterIndexOfCombo(int combo) const;
  // How many of `count` counters come before the last ten, which have combos.
  static uint64_t GetCountersWithoutCombo(uint64_t count);
  void OnIndexComboActivated(int combo, int choice);
  void UpdateNameRow();
  void UpdateEntries();
  void UpdateTable();

  Ui::kxFileReaderSeriesAdjustable2DialogQtClass mForm;
  std::array<QLabel*, 11> mNameLabels;
  std::array<QComboBox*, 10> mIndexCombos;
  std::array<QLabel*, 10> mSizeLabels;
  std::array<QComboBox*, 5> mCounterCombos;
  std::array<QSpinBox*, 5> mCounterSpinBoxes;
};
