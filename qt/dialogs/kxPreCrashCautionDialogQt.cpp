#include "kxPreCrashCautionDialogQt.h"

kxPreCrashCautionDialogQt::kxPreCrashCautionDialogQt(const QString& message, QWidget* parent)
  : QDialog(parent)
{
  setupUi(this);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  mPreCrashLabel->setText(tr(message.toUtf8().constData()));
}

bool kxPreCrashCautionDialogQt::GetShowAgain() const
{
  return mShowAgain;
}

void kxPreCrashCautionDialogQt::on_mDoNotShowAgainCheckBox_clicked(bool checked)
{
  mShowAgain = !checked;
}
