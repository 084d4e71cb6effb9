#include "kxCheckBoxDialogQt.h"

kxCheckBoxDialogQt::kxCheckBoxDialogQt(QWidget* parent, const QString& message,
                                       const QString& checkBoxText, const QString& caption)
  : QDialog(parent)
{
  setupUi(this);
  mLabel->setText(message);
  mCheckBox->setText(checkBoxText);
  setWindowTitle(caption);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

bool kxCheckBoxDialogQt::IsChecked() const
{
  return mCheckBox->checkState() == Qt::Checked;
}

void kxCheckBoxDialogQt::on_mButtonBox_accepted()
{
  accept();
}

void kxCheckBoxDialogQt::on_mButtonBox_rejected()
{
  reject();
}
