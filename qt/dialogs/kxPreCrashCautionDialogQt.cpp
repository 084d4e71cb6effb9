#include "kxPreCrashCautionDialogQt.h"

kxPreCrashCautionDialogQt::kxPreCrashCautionDialogQt(const QString& message, QWidget* parent)
  : QDialog(parent)
{
  setupUi(this);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  mPreCrashLabel->setText(tr(message.toUtf8().constData()));
  // Polished now, the label wraps a long message from the first layout on;
  // polished at showing, its first layout took one line's width.
  ensurePolished();
}

bool kxPreCrashCautionDialogQt::GetShowAgain() const
{
  return mShowAgain;
}

void kxPreCrashCautionDialogQt::on_mDoNotShowAgainCheckBox_clicked(bool checked)
{
  mShowAgain = !checked;
}
