/*
 * Changes only the help-button bit of the window flags and reduces the result of exec() to a bool.
 */
#include "kxModelDialogSetup.h"

#include <QDialog>

void kxFinishModelDialogSetup(QDialog* dialog)
{
  dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
  dialog->setWindowModality(Qt::WindowModal);
}

bool kxExecuteModelDialog(QDialog* dialog)
{
  return dialog->exec() == QDialog::Accepted;
}
