/*
 * Ties the consent model to the given preferences and lets the start-up go on without a question,
 * unless a derived dialog overrides Run.
 */
#include "kxVoximaFileConverterStartupDialog.h"

kxVoximaFileConverterStartupDialog::kxVoximaFileConverterStartupDialog(kxPreferences* preferences,
                                                                       bool commercial)
  : mPrivacySettings(preferences, commercial), mPreferences(preferences)
{
}

kxVoximaFileConverterStartupDialog::~kxVoximaFileConverterStartupDialog() = default;

bool kxVoximaFileConverterStartupDialog::Run()
{
  return true;
}

void kxVoximaFileConverterStartupDialog::UpdateButtons()
{
}
