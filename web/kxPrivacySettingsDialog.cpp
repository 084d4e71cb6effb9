#include "kxPrivacySettingsDialog.h"

#include "kxAdvertInfoUploader.h"
#include "kxEnv.h"
#include "kxEnvUtils.h"
#include "kxEventLogger.h"
#include "kxPendingUsageFiles.h"
#include "kxPreferences.h"
#include "kxUsageId.h"

namespace
{
const char* const kSection = "DataCollection";
const char* const kKey = "UsageDataEnabled";

// A forced value counts even when the current values lack the key.
kxString ReadConsent(kxPreferences* preferences)
{
  const bool forced = !preferences->IsEditable(kSection, kKey);
  if (!forced && !preferences->HasParameter(kSection, kKey))
    return "";
  if (!preferences->HasSection(kSection))
    preferences->GetValues().GetOrCreateSection(kSection);
  return preferences->GetParameter(kSection, kKey);
}
} // namespace

kxPrivacySettingsDialog::kxPrivacySettingsDialog(kxPreferences* preferences, bool commercial)
  : mPreferences(preferences), mCommercial(commercial)
{
}

bool kxPrivacySettingsDialog::IsUsageDataEnabled() const
{
  const kxString value = ReadConsent(mPreferences);
  return value == "true" || value == "1";
}

bool kxPrivacySettingsDialog::CanChangeUsageDataEnabled() const
{
  return mPreferences->IsEditable(kSection, kKey);
}

bool kxPrivacySettingsDialog::IsConsentQuestionNeeded(kxPreferences* preferences)
{
  const kxString value = ReadConsent(preferences);
  return value != "true" && value != "false";
}

void kxPrivacySettingsDialog::SetUsageDataEnabled(bool enabled)
{
  // An administrator's value stands: no notice, no switching, no deletion.
  if (!CanChangeUsageDataEnabled())
    return;
  const bool wasEnabled = IsUsageDataEnabled();
  const bool wasDecided = !IsConsentQuestionNeeded(mPreferences);
  if (!mPreferences->HasSection(kSection))
    mPreferences->GetValues().GetOrCreateSection(kSection);
  mPreferences->SetParameter(kSection, kKey, enabled ? "true" : "false");
  // A first answer of no tells nobody: nothing may leave the machine, and no
  // usage ID is made for a notice.
  if (enabled || wasEnabled || wasDecided)
    kxSendConsentChange(0, enabled);
  kxEventLogger::DeleteLogFile();
  if (!enabled)
    kxDeletePendingUsageFiles();
  kxEventLogger::SetEnabled(enabled);
}

kxString kxPrivacySettingsDialog::GetUsageId() const
{
  return kxGetUsageId();
}

kxString kxPrivacySettingsDialog::ResetUsageId()
{
  const kxString oldId = kxGetUsageId();
  const kxString newId = kxResetUsageId();
  kxSendUsageIdReset(oldId);
  kxSendConsentChange(0, IsUsageDataEnabled());
  kxEventLogger::DeleteLogFile();
  // "Delete Usage Data" covers what earlier runs left for upload too.
  kxDeletePendingUsageFiles();
  return newId;
}

kxString kxPrivacySettingsDialog::GetUsageReportPath() const
{
  return kxEventLogger::GetLogDirectory() + kxEventLogger::GetLogFileName();
}

void kxPrivacySettingsDialog::OnHelpUsShowReport()
{
  kxEventLogger::LogEvent("kxPrivacySettingsDialog::OnHelpUsShowReport", 5, "");
  kxEnv::PlayAnimationFile(GetUsageReportPath());
}

kxString kxPrivacySettingsDialog::GetCookiePolicyUrl() const
{
  return "file:///" + kxEnvUtils::GetResourcesPath() +
         (mCommercial ? "Tarnhold Commercial Software Cookie Policy.pdf"
                      : "Tarnhold Free Software Cookie Policy.pdf");
}

kxString kxPrivacySettingsDialog::GetConsentHtml() const
{
  return "<html><head/><body><p style=\"line-height:20px\">"
         "We would like to collect diagnostic and usage data to help us improve future versions "
         "of the Software. If you consent, the Software will place a cookie on your device and it "
         "will collect diagnostic and usage data. No personal data will be collected from you. "
         "For more information, see <a href=\"" +
         GetCookiePolicyUrl() + "\">Cookie Policy</a>.</p></body></html>";
}

kxString kxPrivacySettingsDialog::GetAdvertConsentHtml() const
{
  return "";
}

bool kxPrivacySettingsDialog::IsAdvertEnabled() const
{
  return false;
}

bool kxPrivacySettingsDialog::CanChangeAdvertEnabled() const
{
  return false;
}

void kxPrivacySettingsDialog::SetAdvertEnabled(bool)
{
}
