/*
 * Runs the consent question as a modal wizard over a stack of pages. Run returns true at once when
 * no answer is needed; otherwise it fills the consent page, goes to the first page and waits. Next
 * stores the answer and moves on, or accepts on the last page, while Exit rejects and makes Run
 * return false.
 */
#include "kxVoximaFileConverterStartupDialogQt.h"

kxVoximaFileConverterStartupDialogQt::kxVoximaFileConverterStartupDialogQt(kxPreferences* preferences,
                                                                           bool commercial,
                                                                           QWidget* parent)
  : QDialog(parent, Qt::WindowTitleHint), kxVoximaFileConverterStartupDialog(preferences, commercial)
{
  // The form's icon; this dialog may come before any other window.
  Q_INIT_RESOURCE(kxguidialogs);
  setupUi(this);
}

kxVoximaFileConverterStartupDialogQt::~kxVoximaFileConverterStartupDialogQt() = default;

bool kxVoximaFileConverterStartupDialogQt::Run()
{
  if (!kxPrivacySettingsDialog::IsConsentQuestionNeeded(mPreferences))
    return true;
  PrepareConsentPage();
  UpdateButtons();
  // After the text and the buttons are set, since the size depends on both.
  adjustSize();
  if (mStackedWidget->count() > 0)
  {
    // A dialog run again would otherwise open on the page where it was left. The buttons depend on
    // the current page, so they are updated once more.
    mStackedWidget->setCurrentIndex(0);
    UpdateButtons();
  }
  return exec() == QDialog::Accepted;
}

void kxVoximaFileConverterStartupDialogQt::PrepareConsentPage()
{
  mWantToHelpInfoLabel->setText(QString::fromStdString(mPrivacySettings.GetConsentHtml()));
  mWantToHelpCheckBox->setChecked(mPrivacySettings.IsUsageDataEnabled());
}

void kxVoximaFileConverterStartupDialogQt::UpdateButtons()
{
  setWindowTitle(tr("Data Collection"));
  const bool notFirst = mStackedWidget->currentIndex() > 0;
  mPreviousPushButton->setEnabled(notFirst);
  mPreviousPushButton->setVisible(notFirst);
  // With a single page, index 0 of count 1 is both first and last: Previous is hidden and Next
  // reads "Start".
  const bool last = mStackedWidget->currentIndex() >= mStackedWidget->count() - 1;
  mNextPushButton->setText(last ? tr("Start") : tr("Next"));
}

void kxVoximaFileConverterStartupDialogQt::on_mExitPushButton_clicked()
{
  reject();
}

void kxVoximaFileConverterStartupDialogQt::on_mPreviousPushButton_clicked()
{
  if (mStackedWidget->currentIndex() > 0)
  {
    mStackedWidget->setCurrentIndex(mStackedWidget->currentIndex() - 1);
    UpdateButtons();
  }
}

void kxVoximaFileConverterStartupDialogQt::on_mNextPushButton_clicked()
{
  // The only place that hands the answer to the consent model, so leaving through Exit on this
  // page does not change it. It must come before accept(), which ends Run.
  if (mStackedWidget->currentWidget() == mPrivacySettingsPage)
    mPrivacySettings.SetUsageDataEnabled(mWantToHelpCheckBox->isChecked());
  if (mStackedWidget->currentIndex() >= mStackedWidget->count() - 1)
  {
    accept();
    return;
  }
  mStackedWidget->setCurrentIndex(mStackedWidget->currentIndex() + 1);
  UpdateButtons();
}

// The box is read when Next is pressed.
void kxVoximaFileConverterStartupDialogQt::on_mWantToHelpCheckBox_clicked(bool)
{
}

kxVoximaFileConverterStartupDialog* kxCreateStartupDialog(kxPreferences* preferences, bool commercial,
                                                          QWidget* parent)
{
  return new kxVoximaFileConverterStartupDialogQt(preferences, commercial, parent);
}
