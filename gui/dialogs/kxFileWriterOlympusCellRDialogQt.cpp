/*
 * Maps two radio buttons to the version stored in the model, with one setter per button, and
 * selects the matching button before the dialog runs.
 */
#include "kxFileWriterOlympusCellRDialogQt.h"

#include "kxModelDialogSetup.h"

kxFileWriterOlympusCellRDialogQt::kxFileWriterOlympusCellRDialogQt(QWidget* parent)
  : kxQDialogQt(parent, Qt::WindowFlags())
{
  mForm.setupUi(this);
  kxFinishModelDialogSetup(this);
}

kxFileWriterOlympusCellRDialogQt::~kxFileWriterOlympusCellRDialogQt() = default;

bool kxFileWriterOlympusCellRDialogQt::Execute()
{
  UpdateView();
  return kxExecuteModelDialog(this);
}

// setChecked() does not emit clicked, so the refresh writes nothing back.
void kxFileWriterOlympusCellRDialogQt::UpdateView()
{
  if (IsVersion11())
    mForm.mStandardRadioButton->setChecked(true);
  if (IsVersion12())
    mForm.m11RadioButton->setChecked(true);
}

void kxFileWriterOlympusCellRDialogQt::on_m11RadioButton_clicked(bool)
{
  SetVersion12();
}

void kxFileWriterOlympusCellRDialogQt::on_mStandardRadioButton_clicked(bool)
{
  SetVersion11();
}
