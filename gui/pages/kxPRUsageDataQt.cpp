/*
 * Puts the consent model's answers into the page's widgets and passes each click on to that model.
 * A slot acts on the model first and then calls Refresh, which rereads everything, so the widgets
 * show what the model now holds and not merely what was clicked. The constructor also records the
 * consent, and whether it was already decided, for RevertConsent to compare against.
 */
#include "kxPRUsageDataQt.h"

#include <exception>

// mPrivacySettings is declared before mInitialConsent and so is built first; the initial consent
// is read from it.
kxPRUsageDataQt::kxPRUsageDataQt(kxPreferences* preferences, bool commercial, QWidget* parent)
  : kxQWidgetQt(parent), mPrivacySettings(preferences, commercial),
    mInitialConsent(mPrivacySettings.IsUsageDataEnabled()),
    mInitialDecided(!kxPrivacySettingsDialog::IsConsentQuestionNeeded(preferences))
{
  setupUi(this);
  Refresh();
}

void kxPRUsageDataQt::Refresh()
{
  try
  {
    mUsageIDLabel->setText(QString::fromStdString(mPrivacySettings.GetUsageId()));
    mUsageIDLabel->setToolTip("");
  }
  catch (const std::exception&)
  {
    // Only the ID falls back to "?"; the rest of the page is still filled in below.
    mUsageIDLabel->setText("?");
    mUsageIDLabel->setToolTip(tr("Voxima was not able to read/create a Usage ID. Generating a new "
                                 "Usage ID might solve this issue."));
  }
  mWantToHelpInfoLabel->setText(QString::fromStdString(mPrivacySettings.GetConsentHtml()));
  const bool enabled = mPrivacySettings.IsUsageDataEnabled();
  mWantToHelpCheckBox->setChecked(enabled);
  mWantToHelpCheckBox->setEnabled(mPrivacySettings.CanChangeUsageDataEnabled());
  mWantToHelpShowReportPushButton->setEnabled(enabled);
  mWantToHelpShowReportPushButton->setToolTip(
    enabled ? QString::fromStdString(mPrivacySettings.GetUsageReportPath()) : QString());
  mAdvertInfoLabel->setText(QString::fromStdString(mPrivacySettings.GetAdvertConsentHtml()));
  mAdvertShowMeAdsCheckBox->setChecked(mPrivacySettings.IsAdvertEnabled());
  mAdvertShowMeAdsCheckBox->setEnabled(mPrivacySettings.CanChangeAdvertEnabled());
  mAdvertGroupBox->hide();
}

void kxPRUsageDataQt::RevertConsent()
{
  // Nothing is written back when the question was still open at the start, or when the consent is
  // unchanged.
  if (mInitialDecided && mPrivacySettings.IsUsageDataEnabled() != mInitialConsent)
    mPrivacySettings.SetUsageDataEnabled(mInitialConsent);
  Refresh();
}

void kxPRUsageDataQt::on_mUsageIDResetPushButton_clicked()
{
  try
  {
    // A failed reset is not reported here: Refresh asks for the ID again and shows what comes of
    // it.
    mPrivacySettings.ResetUsageId();
  }
  catch (const std::exception&)
  {
  }
  Refresh();
}

void kxPRUsageDataQt::on_mWantToHelpCheckBox_clicked(bool checked)
{
  mPrivacySettings.SetUsageDataEnabled(checked);
  Refresh();
}

void kxPRUsageDataQt::on_mWantToHelpShowReportPushButton_clicked()
{
  mPrivacySettings.OnHelpUsShowReport();
  Refresh();
}

void kxPRUsageDataQt::on_mAdvertShowMeAdsCheckBox_clicked(bool checked)
{
  mPrivacySettings.SetAdvertEnabled(checked);
  Refresh();
}
