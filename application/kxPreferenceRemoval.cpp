#include "kxPreferenceRemoval.h"

void kxRemoveParameter(kxSectionContainer& preferences, const kxString& section, const kxString& key)
{
  if (preferences.HasParameter(section, key))
    preferences.GetSection(section).RemoveParameter(key);
}

void kxRemoveCompressionPreferences(kxSectionContainer& preferences)
{
  kxRemoveParameter(preferences, "FileSaving", "Voxima5CompressionMethod");
  kxRemoveParameter(preferences, "FileSaving", "Voxima5CompressionLevel");
}
