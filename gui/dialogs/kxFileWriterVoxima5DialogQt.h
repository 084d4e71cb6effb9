#pragma once

#include "kxFileWriterVoxima5Dialog.h"
#include "kxQDialogQt.h"
#include "ui_kxFileWriterVoxima5DialogQt.h"

// The options of the native-format writer as a dialog: every click is written
// into the model at once. GUI thread only.
class kxFileWriterVoxima5DialogQt : public kxQDialogQt, public kxFileWriterVoxima5Dialog
{
  Q_OBJECT

public:
  explicit kxFileWriterVoxima5DialogQt(QWidget* parent);
  ~kxFileWriterVoxima5DialogQt() override;

  bool Execute() override;
  void UpdateView() override;

private slots:
  void on_mSmallAndFastRadioButton_clicked();
  void on_mSmallRadioButton_clicked();
  void on_mNoneRadioButton_clicked();
  void on_mSaveSceneCheckBox_clicked(bool checked);

private:
  Ui::kxFileWriterVoxima5DialogQtClass mForm;
};
