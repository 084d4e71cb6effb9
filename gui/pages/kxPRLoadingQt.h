#pragma once

#include <memory>
#include <vector>

#include "kxQWidgetQt.h"
#include "kxString.h"
#include "ui_kxPRLoadingQt.h"

class QListWidgetItem;
class QModelIndex;
class kxFileFormatSource;
class kxPreferences;

// The preference page "File Conversion": compression of native output files,
// the file-series delimiters of each dimension and, when a preference shows
// it, the order in which file formats are tried. Edits only the view it is
// handed; a delimiter edit also marks the usage counter
// "FirstDelimiterChange" at once. GUI thread only.
class kxPRLoadingQt : public kxQWidgetQt, public Ui::kxPRLoadingQtClass
{
  Q_OBJECT

public:
  // `formatSource` may be empty: the format list then stays empty.
  kxPRLoadingQt(QWidget* parent, std::shared_ptr<kxFileFormatSource> formatSource);
  ~kxPRLoadingQt() override;

  void SetPreferences(kxPreferences* preferences);
  void LoadFromPreferences();
  void LoadFormatSequence();
  void FillFormatList();
  void UpdateMoveButtons();
  void StoreDelimiters();
  void StoreFormatSequence();
  void SwapFormats(int first, int second);
  kxString GetFileFormatName(const kxString& id) const;
  // 0 when the id is not listed.
  int GetFormatIndex(const kxString& id) const;
  bool HasFormat(const kxString& id) const;

private slots:
  void on_mFileFormatsListWidget_clicked(const QModelIndex& index);
  void on_mMoveDownPushButton_clicked();
  void on_mMoveUpPushButton_clicked();
  void on_mSmallAndFastRadioButton_clicked();
  void on_mSmallRadioButton_clicked();
  void on_mNoneRadioButton_clicked();
  void on_mFileSeriesDimensionsComboBox_currentIndexChanged(int index);
  void on_mAddDelimiterPushButton_clicked();
  void on_mRemoveDelimiterPushButton_clicked();
  void OnDelimitersListWidgetItemChanged(QListWidgetItem* item);

private:
  struct cDimension
  {
    kxString mLabel;
    kxString mKey;
  };

  void SetCompression(int32_t code);
  void MoveCurrentFormat(int step);
  // The key of the combo box's dimension; "" when none is chosen.
  kxString GetCurrentDelimiterKey() const;

  kxPreferences* mPreferences = nullptr;
  std::shared_ptr<kxFileFormatSource> mFormatSource;
  std::vector<kxString> mFormats;
  std::vector<cDimension> mDimensions;
};
