#pragma once

#include "kxString.h"

class kxPreferences;

// The consent to usage-data collection as the first-run dialog and the Data
// Collection page see it: reads and writes DataCollection/UsageDataEnabled in
// the caller's preferences view, tells the web service, switches the usage
// logger and deletes usage data. GUI thread only; shows nothing itself.
class kxPrivacySettingsDialog
{
public:
  kxPrivacySettingsDialog(kxPreferences* preferences, bool commercial);

  bool IsUsageDataEnabled() const;
  bool CanChangeUsageDataEnabled() const;
  static bool IsConsentQuestionNeeded(kxPreferences* preferences);
  void SetUsageDataEnabled(bool enabled);

  kxString GetUsageId() const;
  kxString ResetUsageId();
  kxString GetUsageReportPath() const;
  void OnHelpUsShowReport();

  kxString GetCookiePolicyUrl() const;
  kxString GetConsentHtml() const;
  kxString GetAdvertConsentHtml() const;
  bool IsAdvertEnabled() const;
  bool CanChangeAdvertEnabled() const;
  void SetAdvertEnabled(bool enabled);

private:
  kxPreferences* mPreferences;
  bool mCommercial;
};
