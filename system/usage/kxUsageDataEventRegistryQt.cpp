/*
 * Keeps the usage counters in a map under its own mutex and carries them between runs through a
 * preferences section. Load merges the stored numbers into the map through SetCounter; Save
 * advances the session counter, copies the map and writes each entry back as text.
 */
#include "kxUsageDataEventRegistryQt.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "kxParameterSection.h"
#include "kxPreferencesApplication.h"
#include "kxSectionContainer.h"
#include "kxStringConvert.h"

namespace
{
using cLock = std::lock_guard<kxMutex>;

const char* const kSection = "UsageData";
const char* const kSessionKey = "SessionId";

// The number at the start of `text` after white space, as a decimal
// string-to-int conversion reads it; false when there is none or it does not
// fit into 32 bits.
bool ReadCounter(const kxString& text, int32_t& value)
{
  const char* start = text.c_str();
  char* end = nullptr;
  // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  const long long number = std::strtoll(start, &end, 10);
  // "12abc" gives 12, while "abc" and "3000000000" are refused and leave `value` untouched.
  if (end == start || errno == ERANGE || number < std::numeric_limits<int32_t>::min() ||
      number > std::numeric_limits<int32_t>::max())
    return false;
  value = static_cast<int32_t>(number);
  return true;
}
} // namespace

int32_t kxUsageDataEventRegistryQt::GetCounter(const kxString& name)
{
  cLock lock(mMutex);
  const auto found = mCounters.find(name);
  return found == mCounters.end() ? 0 : found->second;
}

void kxUsageDataEventRegistryQt::SetCounter(const kxString& name, int32_t value)
{
  cLock lock(mMutex);
  mCounters[name] = value;
}

void kxUsageDataEventRegistryQt::Load()
{
  const kxSectionContainer preferences = *kxPreferencesApplication::GetInstance()->GetSectionContainer();
  if (!preferences.HasSection(kSection))
    return;
  const kxParameterSection& section = preferences.GetSection(kSection);
  for (auto parameter = section.Begin(); parameter != section.End(); ++parameter)
  {
    int32_t value = 0;
    if (ReadCounter(parameter->second, value))
      SetCounter(parameter->first, value);
  }
}

void kxUsageDataEventRegistryQt::Save()
{
  std::map<kxString, int32_t> counters;
  {
    cLock lock(mMutex);
    // Advanced before the copy, so that the new number is stored: a run that loaded 4 records as
    // session 4 and stores 5. Another Save in the same run would store 6.
    ++mCounters[kSessionKey];
    counters = mCounters;
  }
  // The copy lets the preferences be written without holding the counter mutex.
  kxSectionContainer* preferences = kxPreferencesApplication::GetInstance()->GetSectionContainer();
  preferences->GetOrCreateSection(kSection);
  for (const auto& [name, count] : counters)
    preferences->SetParameter(kSection, name, kxToString(count));
}
