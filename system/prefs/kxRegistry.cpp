/*
 * Builds the user's effective preferences from several stored layers and writes the result back as
 * the new user layer. LoadPreferences drives the sequence: each layer is read through kxEnvUtils,
 * filtered where needed and merged into one target, which is then repaired and stored. The user
 * layer passes through the modification counters on its way, and that step also writes the user's
 * counters, so loading is not a read-only operation. FindPreviousVersionName is a separate search
 * that yields the name of an older version with stored settings. The only state that outlives a
 * call in memory is the text of the last repair report.
 */
#include "kxRegistry.h"

#include "kxEnvUtils.h"
#include "kxStringConvert.h"
#include "kxStringTools.h"

namespace
{
// Written in the "section/key" form of CounterName, so it is looked up like the counter of a
// single value. A difference in this one counter drops all the user's values.
const char* const kResetAllCounter = "Administrator/ResetAllUserSettings";
const char* const kDefaultSuffix = ".DefaultSettings";
const char* const kForcedSuffix = ".ForcedSettings";
const char* const kDisableStatisticsPrefix = "DisableStatistics_";
// Versions below this major have no settings worth carrying over.
const int32_t kOldestMajor = 3;
// Where the search enters an older major. A higher minor is tried only within the major the search
// starts from.
const int32_t kHighestMinor = 20;

// A function-local static, created on first use, that holds the report of the latest
// RepairRegistry run until the next one replaces it.
kxString& LastRepairReport()
{
  static kxString report;
  return report;
}

kxString CounterName(const kxString& section, const kxString& key)
{
  return section + "/" + key;
}

// Uses find rather than operator[], so asking for a missing counter adds no entry to the map.
int32_t CountOf(const std::map<kxString, int32_t>& counters, const kxString& name)
{
  auto found = counters.find(name);
  return found == counters.end() ? 0 : found->second;
}
} // namespace

kxRegistry::cModifiedSystemDefaultPreferencesManager::~cModifiedSystemDefaultPreferencesManager() =
  default;

kxString kxRegistry::cModifiedSystemDefaultPreferencesManager::GetCounterSettingsName(
  const kxString& application, int32_t side)
{
  kxString name = application + ".DefaultSettingsModificationCounter";
  if (side == UserSide)
    name += "User";
  else if (side == SystemSide)
    name += "System";
  return name;
}

kxSectionContainer kxRegistry::cModifiedSystemDefaultPreferencesManager::ReadCounterSettings(
  const kxString& organisation, const kxString& application, int32_t side)
{
  if (side == UserSide)
  {
    // Emptied before the read, so counts of an application read earlier with the same object
    // cannot mix with the new ones.
    mUserCounters.clear();
    return kxEnvUtils::ReadFromUserSettings(organisation, GetCounterSettingsName(application, side));
  }
  if (side == SystemSide)
  {
    mSystemCounters.clear();
    return kxEnvUtils::ReadFromSystemSettings(organisation, GetCounterSettingsName(application, side));
  }
  return kxSectionContainer();
}

void kxRegistry::cModifiedSystemDefaultPreferencesManager::ReadCounterLayer(const kxString& organisation,
                                                                            const kxString& application,
                                                                            int32_t side)
{
  const kxSectionContainer layer = ReadCounterSettings(organisation, application, side);
  // Without this return, an unknown side would be taken for the system side by the choice below.
  if (side != UserSide && side != SystemSide)
    return;
  auto& counters = side == UserSide ? mUserCounters : mSystemCounters;
  for (auto section = layer.Begin(); section != layer.End(); ++section)
  {
    for (auto entry = section->second->Begin(); entry != section->second->End(); ++entry)
    {
      // Text that is no number counts as 0.
      int32_t count = 0;
      kxFromString(entry->second, count);
      // Section "Paths" with the entry "Last" = "3" becomes the count 3 under "Paths/Last".
      counters[CounterName(section->first, entry->first)] = count;
    }
  }
}

void kxRegistry::cModifiedSystemDefaultPreferencesManager::ReadCounters(const kxString& organisation,
                                                                        const kxString& application)
{
  ReadCounterLayer(organisation, application, UserSide);
  ReadCounterLayer(organisation, application, SystemSide);
}

// Tests for a difference, not for a higher number: user 2 against system 3 is modified, and so is
// user 2 against a missing system count. Two missing counts are both 0 and thus equal.
bool kxRegistry::cModifiedSystemDefaultPreferencesManager::IsModified(const kxString& counter) const
{
  return CountOf(mUserCounters, counter) != CountOf(mSystemCounters, counter);
}

void kxRegistry::cModifiedSystemDefaultPreferencesManager::AcknowledgeModification(
  const kxString& counter)
{
  mUserCounters[counter] = CountOf(mSystemCounters, counter);
}

void kxRegistry::cModifiedSystemDefaultPreferencesManager::WriteUserCounters(const kxString& organisation,
                                                                             const kxString& application)
{
  kxSectionContainer counters;
  for (const auto& [name, count] : mUserCounters)
  {
    // A count of 0 equals a missing one; leaving it out removes it from the store.
    if (count <= 0)
      continue;
    // Undoes CounterName by splitting at the first slash: "Paths/Last" gives section "Paths" and
    // key "Last". A name without a slash becomes a section with an empty key.
    const auto slash = name.find('/');
    const kxString section = name.substr(0, slash);
    const kxString key = slash == kxString::npos ? kxString() : name.substr(slash + 1);
    counters.GetOrCreateSection(section).SetParameter(key, kxToString(count));
  }
  kxEnvUtils::WriteToUserSettings(counters, organisation, GetCounterSettingsName(application, UserSide));
}

// Reads both sides of the source application but stores only the user's counts under the new name.
// The counts held by this object are replaced on the way.
void kxRegistry::cModifiedSystemDefaultPreferencesManager::CopyCounters(const kxString& organisation,
                                                                        const kxString& fromApplication,
                                                                        const kxString& toApplication)
{
  ReadCounters(organisation, fromApplication);
  WriteUserCounters(organisation, toApplication);
}

kxRegistry::~kxRegistry() = default;

void kxRegistry::LoadPreferences(kxSectionContainer& target, const kxString& organisation,
                                 const kxString& application, const kxSectionContainer& migrated,
                                 const kxSectionContainer& reference)
{
  MergeSettingsLayer(target, DefaultLayer, organisation, application);
  // Compared against the built-in and administrator defaults only.
  if (!migrated.IsEmpty())
    target.Merge(FilterMigratedSettings(migrated, target));
  // Merged after the migrated values, so that what the user has stored for this version comes
  // later than what an older version left.
  MergeSettingsLayer(target, UserLayer, organisation, application);
  MergeSettingsLayer(target, ForcedLayer, organisation, application);
  RepairRegistry(target, reference);
  // The stored user layer now also contains the defaults and forced values merged above. On the
  // next load an old default would come back as a user value; the modification counters are what
  // lets a changed administrator default get past it.
  WriteUserPreferences(target, organisation, application);
}

void kxRegistry::MergeSettingsLayer(kxSectionContainer& target, int32_t layer,
                                    const kxString& organisation, const kxString& application)
{
  if (layer == UserLayer)
  {
    // Reading this layer has a side effect: FilterUserSettings acknowledges changed counters and
    // writes them back.
    target.Merge(FilterUserSettings(kxEnvUtils::ReadFromUserSettings(organisation, application),
                                    organisation, application));
    return;
  }
  // Every layer number other than UserLayer is read from system scope; one that GetSettingsName
  // does not know is read under the plain application name.
  target.Merge(kxEnvUtils::ReadFromSystemSettings(organisation, GetSettingsName(layer, application)));
}

void kxRegistry::MergeForcedSettings(kxSectionContainer& target, const kxString& organisation,
                                     const kxString& application)
{
  MergeSettingsLayer(target, ForcedLayer, organisation, application);
}

kxSectionContainer kxRegistry::FilterUserSettings(const kxSectionContainer& userLayer,
                                                  const kxString& organisation,
                                                  const kxString& application)
{
  cModifiedSystemDefaultPreferencesManager counters;
  counters.ReadCounters(organisation, application);
  // Taken once before the loop, because the acknowledgement that follows makes the two counts
  // equal and a later test would say false.
  const bool resetAll = counters.IsModified(kResetAllCounter);
  if (resetAll)
    counters.AcknowledgeModification(kResetAllCounter);

  kxSectionContainer kept;
  for (auto section = userLayer.Begin(); section != userLayer.End(); ++section)
  {
    for (auto entry = section->second->Begin(); entry != section->second->End(); ++entry)
    {
      const kxString name = CounterName(section->first, entry->first);
      // On a full reset the single counters are acknowledged too; otherwise a value dropped now
      // could be dropped again at the next load. Example: the administrator raises a count from 1
      // to 2 while the user's is 1. The value is left out, the user's count becomes 2, and the
      // next load keeps the value.
      if (resetAll || counters.IsModified(name))
        counters.AcknowledgeModification(name);
      else
        kept.GetOrCreateSection(section->first).SetParameter(entry->first, entry->second);
    }
  }
  // Stores the acknowledgements. Without this the same differences would be found at every load
  // and the user's new values would be lost each time.
  counters.WriteUserCounters(organisation, application);
  return kept;
}

kxSectionContainer kxRegistry::FilterMigratedSettings(const kxSectionContainer& migrated,
                                                      const kxSectionContainer& current)
{
  kxSectionContainer carried;
  for (auto section = migrated.Begin(); section != migrated.End(); ++section)
  {
    const kxString& name = section->first;
    // These sections are carried over whole, even when the current defaults do not contain them.
    // All others are reduced below to the keys that still exist.
    if (name == "NavigationWindow" || name == "SurfaceAppCreationParameters" ||
        name == "CorvaneAppCreationParameters")
    {
      carried.GetOrCreateSection(name).Merge(*section->second);
      continue;
    }
    if (!current.HasSection(name))
      continue;
    const kxParameterSection& known = current.GetSection(name);
    kxParameterSection& target = carried.GetOrCreateSection(name);
    // The old value is copied only for a key the current section has, so settings that were since
    // removed do not return.
    for (auto entry = section->second->Begin(); entry != section->second->End(); ++entry)
      if (known.HasParameter(entry->first))
        target.SetParameter(entry->first, entry->second);
  }
  return carried;
}

kxString kxRegistry::FindPreviousVersionName(const kxString& organisation, const kxString& name,
                                             int32_t major, int32_t minor, cSearchStart start)
{
  // Steps to the version just before the given one: 9.5 becomes 9.4, and 9.0 becomes 8.20. From
  // 3.0 the major drops to 2, the loop below does not run and the result is "".
  if (start == cSearchStart::PreviousVersion)
  {
    if (minor > 0)
    {
      --minor;
    }
    else
    {
      --major;
      minor = kHighestMinor;
    }
  }
  // The order decides which name wins within one version number: the plain release first, then
  // beta, alpha and prealpha.
  static const char* const suffixes[] = {"", " beta", " alpha", " prealpha"};
  for (int32_t candidateMajor = major; candidateMajor >= kOldestMajor; --candidateMajor)
  {
    // Only the starting major begins at the given minor. A search starting at 9.1 tries 9.1 and
    // 9.0 with all suffixes, then 8.20 down to 8.0, and so on to 3.0.
    const int32_t firstMinor = candidateMajor == major ? minor : kHighestMinor;
    for (int32_t candidateMinor = firstMinor; candidateMinor >= 0; --candidateMinor)
    {
      for (const char* suffix : suffixes)
      {
        const kxString candidate =
          name + " " + kxToString(candidateMajor) + "." + kxToString(candidateMinor) + suffix;
        if (HasSettings(organisation, candidate))
          return candidate;
      }
    }
  }
  return kxString();
}

bool kxRegistry::HasSettings(const kxString& organisation, const kxString& application)
{
  return kxEnvUtils::HasVoximaSettings(organisation, application);
}

void kxRegistry::RepairRegistry(kxSectionContainer& target, const kxSectionContainer& reference)
{
  int32_t total = 0;
  int32_t fixed = 0;
  for (auto section = reference.Begin(); section != reference.End(); ++section)
  {
    for (auto entry = section->second->Begin(); entry != section->second->End(); ++entry)
    {
      // Counts every reference entry, including those skipped below, so the total is the size of
      // the reference and not the number of values checked.
      ++total;
      const kxString& key = entry->first;
      const kxString value = kxTrim(entry->second);
      // Skips keys the target lacks, since repair must not add any, and keys whose reference is
      // itself empty. Keys with the "DisableStatistics_" prefix may stay empty.
      if (!target.HasParameter(section->first, key) || value.empty() || IsDisableStatisticsKey(key))
        continue;
      if (!kxTrim(target.GetParameter(section->first, key)).empty())
        continue;
      // A target value of two blanks with the reference " 5 " becomes "5".
      target.SetParameter(section->first, key, value);
      ++fixed;
    }
  }
  // With 120 reference entries and 2 filled values the text is "[Total/Fixed] = [120/2]".
  LastRepairReport() = fixed > 0 ? "[Total/Fixed] = [" + kxToString(total) + "/" + kxToString(fixed) + "]"
                                 : kxString("No registry errors detected.");
}

kxString kxRegistry::GetLastRepairReport()
{
  return LastRepairReport();
}

kxString kxRegistry::GetSettingsName(int32_t layer, const kxString& application)
{
  const char* suffix = layer == DefaultLayer  ? kDefaultSuffix
                       : layer == ForcedLayer ? kForcedSuffix
                                              : nullptr;
  // A name that already carries the suffix is returned unchanged, so passing a finished store name
  // does not append it twice. The user layer has no suffix and gets the application name.
  if (!suffix || kxEndsWith(application, suffix))
    return application;
  return application + suffix;
}

void kxRegistry::WriteSettingsLayer(const kxSectionContainer& container, int32_t layer,
                                    const kxString& organisation, const kxString& application)
{
  // Only UserLayer goes to user scope; every other number is written to system scope under the
  // name GetSettingsName gives.
  if (layer == UserLayer)
    kxEnvUtils::WriteToUserSettings(container, organisation, application);
  else
    kxEnvUtils::WriteToSystemSettings(container, organisation, GetSettingsName(layer, application));
}

void kxRegistry::WriteUserPreferences(const kxSectionContainer& container, const kxString& organisation,
                                      const kxString& application)
{
  WriteSettingsLayer(container, UserLayer, organisation, application);
}

bool kxRegistry::IsDisableStatisticsKey(const kxString& key)
{
  return kxStartsWith(key, kDisableStatisticsPrefix);
}
