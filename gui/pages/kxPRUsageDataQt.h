#pragma once

#include "kxPrivacySettingsDialog.h"
#include "kxQWidgetQt.h"
#include "ui_kxPRUsageDataQt.h"

class kxPreferences;

// The "Data Collection" preference page: the usage ID with its reset, and
// the consent to usage-data collection. Every decision belongs to the
// consent model; the page shows its answers and refreshes after each action.
class kxPRUsageDataQt : public kxQWidgetQt, public Ui::kxPRUsageDataQtClass
{
  Q_OBJECT

public:
  kxPRUsageDataQt(kxPreferences* preferences, bool commercial, QWidget* parent);

  void Refresh();
  // For the sheet's Cancel: the consent's effects outside the preferences
  // (notice, usage logger) happened at once, so they are brought back to the
  // consent the page started with, which Cancel keeps stored.
  void RevertConsent();

private slots:
  void on_mUsageIDResetPushButton_clicked();
  void on_mWantToHelpCheckBox_clicked(bool checked);
  void on_mWantToHelpShowReportPushButton_clicked();
  void on_mAdvertShowMeAdsCheckBox_clicked(bool checked);

private:
  kxPrivacySettingsDialog mPrivacySettings;
  bool mInitialConsent;
  bool mInitialDecided;
};
