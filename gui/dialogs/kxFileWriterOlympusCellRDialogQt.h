#pragma once

#include "kxFileWriterOlympusCellRDialog.h"
#include "kxQDialogQt.h"
#include "ui_kxFileWriterOlympusCellRDialogQt.h"

// The version choice of the cell^R writer as a dialog. The button texts and
// the stored versions are crossed over as the writer has always read them:
// the "1.1" button stores "1.2" and the "standard" button "1.1". GUI thread
// only.
class kxFileWriterOlympusCellRDialogQt : public kxQDialogQt, public kxFileWriterOlympusCellRDialog
{
  Q_OBJECT

public:
  explicit kxFileWriterOlympusCellRDialogQt(QWidget* parent);
  ~kxFileWriterOlympusCellRDialogQt() override;

  bool Execute() override;
  void UpdateView() override;

private slots:
  void on_m11RadioButton_clicked(bool checked);
  void on_mStandardRadioButton_clicked(bool checked);

private:
  Ui::kxFileWriterOlympusCellRDialogQtClass mForm;
};
