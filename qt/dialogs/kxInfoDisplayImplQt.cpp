#include "kxInfoDisplayImplQt.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMessageBox>

#include "kxApplicationQt.h"
#include "kxCheckBoxDialogQt.h"
#include "kxPreCrashCautionDialogQt.h"
#include "kxSectionContainer.h"
#include "kxStringConvert.h"
#include "kxWarningPreferences.h"

namespace
{
QString ToQ(const kxString& text)
{
  return QString::fromStdString(text);
}
} // namespace

void kxInfoDisplayImplQt::DisplayError(const kxString& message, const kxString& title)
{
  QMessageBox::critical(kxApplicationQt::GetMainWidget(), ToQ(title), ToQ(message));
}

void kxInfoDisplayImplQt::DisplayDelayedError(const kxString& message, const kxString& title)
{
  QCoreApplication* application = QCoreApplication::instance();
  if (!application)
    return;
  QMetaObject::invokeMethod(
    application,
    [message, title] {
      kxApplicationQt::SetDelayedErrorMessage(message);
      kxApplicationQt::SetDelayedErrorCaption(title);
      QMessageBox::critical(kxApplicationQt::GetMainWidget(), ToQ(title), ToQ(message));
    },
    Qt::QueuedConnection);
}

bool kxInfoDisplayImplQt::DisplayQuestion(const kxString& message, const kxString& title)
{
  return QMessageBox::question(kxApplicationQt::GetMainWidget(), ToQ(title), ToQ(message),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

bool kxInfoDisplayImplQt::DisplayCheckBoxQuestion(const kxString& message, const kxString& checkBoxText,
                                                  const kxString& section, const kxString& key,
                                                  kxSectionContainer& container, const kxString& title)
{
  kxCheckBoxDialogQt dialog(kxApplicationQt::GetMainWidget(), ToQ(message), ToQ(checkBoxText),
                            ToQ(title));
  if (dialog.exec() != QDialog::Accepted)
    return false;
  container.GetOrCreateSection(section).SetParameter(key, kxToString(dialog.IsChecked()));
  return true;
}

int32_t kxInfoDisplayImplQt::DisplayQuestionWithCancel(const kxString& message, const kxString& title)
{
  const int answer =
    QMessageBox::question(kxApplicationQt::GetMainWidget(), ToQ(title), ToQ(message),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
  if (answer == QMessageBox::Yes)
    return 0;
  if (answer == QMessageBox::No)
    return 1;
  return 2;
}

void kxInfoDisplayImplQt::DisplayWarning(const kxString& message, const kxString& title)
{
  QMessageBox::warning(kxApplicationQt::GetMainWidget(), ToQ(title), ToQ(message));
}

bool kxInfoDisplayImplQt::DisplayPreCrashWarning(int32_t warningId, uint64_t value)
{
  kxWarningPreferences warnings;
  if (!warnings.GetShow(warningId) || value <= warnings.GetLimit(warningId))
    return true;
  kxPreCrashCautionDialogQt dialog(ToQ(warnings.GetMessage(warningId)), kxApplicationQt::GetMainWidget());
  const bool accepted = dialog.exec() == QDialog::Accepted;
  if (accepted)
    warnings.SetCachedLimit(warningId, value);
  warnings.SetShow(warningId, dialog.GetShowAgain());
  return accepted;
}

void kxInfoDisplayImplQt::DisplayInformation(const kxString& message, const kxString& title)
{
  QMessageBox::information(kxApplicationQt::GetMainWidget(), ToQ(title), ToQ(message));
}

bool kxInfoDisplayImplQt::DisplayCheckBoxInformation(const kxString& message,
                                                     const kxString& checkBoxText, bool checked,
                                                     const kxString& title)
{
  QMessageBox box(QMessageBox::Information, ToQ(title), ToQ(message));
  auto* checkBox = new QCheckBox(ToQ(checkBoxText));
  checkBox->setChecked(checked);
  box.setCheckBox(checkBox);
  box.exec();
  return checkBox->isChecked();
}
