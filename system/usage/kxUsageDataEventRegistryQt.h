#pragma once

#include <cstdint>
#include <map>

#include "kxMutex.h"
#include "kxUsageDataEventRegistry.h"

// The program's usage counters, kept across runs in the section "UsageData"
// of the live preferences, which reach the settings store with the rest of
// the preferences. Each run counts as one session: Save adds 1 to the
// counter "SessionId".
//
// Any thread may read and set counters; Load and Save belong to the GUI
// thread, which owns the preferences.
class kxUsageDataEventRegistryQt : public kxUsageDataEventRegistry
{
public:
  int32_t GetCounter(const kxString& name) override;
  void SetCounter(const kxString& name, int32_t value) override;
  // A stored value that is not a decimal number within 32 bits is skipped;
  // leading blanks and trailing text are allowed.
  void Load() override;
  void Save() override;

private:
  kxMutex mMutex;
  std::map<kxString, int32_t> mCounters;
};
