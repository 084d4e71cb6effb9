#pragma once

#include "kxPrivacySettingsDialog.h"

class kxPreferences;

// The toolkit-neutral side of the first-run consent dialog: the consent model
// over the caller's preferences view.
class kxVoximaFileConverterStartupDialog
{
public:
  kxVoximaFileConverterStartupDialog(kxPreferences* preferences, bool commercial);
  virtual ~kxVoximaFileConverterStartupDialog();

  // True when the start-up may go on.
  virtual bool Run();
  virtual void UpdateButtons();

protected:
  kxPrivacySettingsDialog mPrivacySettings;
  kxPreferences* mPreferences;
};
