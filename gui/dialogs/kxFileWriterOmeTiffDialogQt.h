#pragma once

#include "kxFileWriterOmeTiffDialog.h"
#include "kxQDialogQt.h"
#include "ui_kxFileWriterOmeTiffDialogQt.h"

class QRadioButton;

// The options of the OME-TIFF writer as a dialog: dimension order, dimensions
// per file, LZW and tiles or strips, each written into the model when
// clicked. GUI thread only.
class kxFileWriterOmeTiffDialogQt : public kxQDialogQt, public kxFileWriterOmeTiffDialog
{
  Q_OBJECT

public:
  explicit kxFileWriterOmeTiffDialogQt(QWidget* parent);
  ~kxFileWriterOmeTiffDialogQt() override;

  bool Execute() override;
  // A value the dialog has no button for leaves all of that group unchecked.
  void UpdateView() override;

private slots:
  void on_mDimensionZCTRadioButton_clicked(bool checked);
  void on_mDimensionZTCRadioButton_clicked(bool checked);
  void on_mDimensionTZCRadioButton_clicked(bool checked);
  void on_mDimensionTCZRadioButton_clicked(bool checked);
  void on_mDimensionCZTRadioButton_clicked(bool checked);
  void on_mDimensionCTZRadioButton_clicked(bool checked);
  void on_mDimensionNumber2RadioButton_clicked(bool checked);
  void on_mDimensionNumber3RadioButton_clicked(bool checked);
  void on_mDimensionNumber4RadioButton_clicked(bool checked);
  void on_mDimensionNumber5RadioButton_clicked(bool checked);
  void on_mLZWCompressionCheckBox_clicked(bool checked);
  void on_mTiffTilesRadioButton_clicked(bool checked);
  void on_mTiffStripsRadioButton_clicked(bool checked);

private:
  void SetOrderIfChecked(bool checked, const kxString& order);
  void SetNumberIfChecked(bool checked, int32_t number);

  Ui::kxFileWriterOmeTiffDialogQtClass mForm;
};
