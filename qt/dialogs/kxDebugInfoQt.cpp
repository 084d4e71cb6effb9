#include "kxDebugInfoQt.h"

#include <QCoreApplication>
#include <QThread>

#include "kxQtColor.h"

namespace
{
void SetButtonTextColor(QPushButton* button, const QColor& color)
{
  QPalette palette = button->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setColor(group, QPalette::ButtonText, color);
  button->setPalette(palette);
}
} // namespace

kxDebugInfoQt::kxDebugInfoQt(QWidget* parent) : kxQDialogQt(parent)
{
  setupUi(this);
  setWindowFlags(Qt::Tool);
  SetButtonTextColor(mShowCoutPushButton, QColor(0, 153, 0));
  SetButtonTextColor(mShowDebugPushButton, QColor(255, 0, 0));
  SetButtonTextColor(mShowTracePushButton, QColor(0, 102, 255));
  setModal(false);
  UpdateControls();
}

void kxDebugInfoQt::Show()
{
  if (isHidden() && IsGuiThread())
  {
    show();
    raise();
  }
}

void kxDebugInfoQt::Hide()
{
  if (isVisible())
    hide();
}

bool kxDebugInfoQt::IsVisible()
{
  return isVisible();
}

void kxDebugInfoQt::UpdateControls()
{
  mShowCoutPushButton->setChecked(GetShowStdOutput());
  mShowDebugPushButton->setChecked(GetShowDebug());
  mShowTracePushButton->setChecked(GetShowTrace());
  mTraceLevelSpinBox->setEnabled(GetShowTrace());
  mTraceLevelSpinBox->setValue(GetTraceLevel());
  QPushButton* buttons[] = {mDebug00PushButton, mDebug01PushButton, mDebug02PushButton,
                            mDebug03PushButton};
  for (uint32_t i = 0; i < 4; ++i)
  {
    buttons[i]->setText(QString::fromStdString(GetDebugButtonName(i)));
    buttons[i]->setEnabled(HasDebugAction(i));
  }
}

void kxDebugInfoQt::AppendText(const kxString& text, const kxColorRGB& color)
{
  if (!IsGuiThread())
    return;
  mDebugTextEdit->setTextColor(kxQColorFromRGB(color));
  mDebugTextEdit->append(QString::fromStdString(text));
  mDebugTextEdit->ensureCursorVisible();
}

void kxDebugInfoQt::on_mShowCoutPushButton_clicked(bool checked)
{
  SetShowStdOutput(checked);
}

void kxDebugInfoQt::on_mShowDebugPushButton_clicked(bool checked)
{
  SetShowDebug(checked);
}

void kxDebugInfoQt::on_mShowTracePushButton_clicked(bool checked)
{
  SetShowTrace(checked);
}

void kxDebugInfoQt::on_mTraceLevelSpinBox_valueChanged(int value)
{
  SetTraceLevel(value);
}

void kxDebugInfoQt::on_mClearLogPushButton_clicked()
{
  mDebugTextEdit->clear();
}

void kxDebugInfoQt::on_mDebug00PushButton_clicked()
{
  RunDebugAction(0);
}

void kxDebugInfoQt::on_mDebug01PushButton_clicked()
{
  RunDebugAction(1);
}

void kxDebugInfoQt::on_mDebug02PushButton_clicked()
{
  RunDebugAction(2);
}

void kxDebugInfoQt::on_mDebug03PushButton_clicked()
{
  RunDebugAction(3);
}

bool kxDebugInfoQt::IsGuiThread() const
{
  return QCoreApplication::instance() &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}
