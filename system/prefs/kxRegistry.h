#pragma once

#include <cstdint>
#include <map>

#include "kxSectionContainer.h"
#include "kxString.h"

// The user's preferences in the operating system's settings store, kept in
// layers an administrator can prepare, all reached through kxEnvUtils:
// - user preferences: user scope, the application name;
// - forced values: system scope, the name + ".ForcedSettings";
// - administrator defaults: system scope, the name + ".DefaultSettings";
// - modification counters: the name + ".DefaultSettingsModificationCounter"
//   + "User" (user scope) or "System" (system scope), one decimal count per
//   "Section/Key". When the administrator's count of a key differs from the
//   user's, the user's value of that key is dropped once, so that a changed
//   administrator default reaches every user.
// Only static operations; GUI thread only, no lock.
class kxRegistry
{
public:
  // Layer numbers of the store.
  enum cLayer : int32_t
  {
    UserLayer = 0,
    ForcedLayer = 1,
    DefaultLayer = 2
  };

  // Where FindPreviousVersionName starts looking.
  enum class cSearchStart
  {
    PreviousVersion,
    GivenVersion
  };

  // The user's and the administrator's modification counters during one
  // filtering run. A missing entry counts as 0.
  class cModifiedSystemDefaultPreferencesManager
  {
  public:
    enum cSide : int32_t
    {
      UserSide = 0,
      SystemSide = 1
    };

    virtual ~cModifiedSystemDefaultPreferencesManager();

    // The application name + ".DefaultSettingsModificationCounter" +
    // "User" or "System"; nothing appended for another side.
    static kxString GetCounterSettingsName(const kxString& application, int32_t side);
    // Empties the side's map and reads its counter layer; another side
    // reads nothing.
    kxSectionContainer ReadCounterSettings(const kxString& organisation, const kxString& application,
                                           int32_t side);
    // ReadCounterSettings, then every "Section/Key" = count into the side's map.
    void ReadCounterLayer(const kxString& organisation, const kxString& application, int32_t side);
    void ReadCounters(const kxString& organisation, const kxString& application);
    bool IsModified(const kxString& counter) const;
    // The user's count becomes the administrator's.
    void AcknowledgeModification(const kxString& counter);
    // Replaces the user counter layer by the user counts above 0.
    void WriteUserCounters(const kxString& organisation, const kxString& application);
    void CopyCounters(const kxString& organisation, const kxString& fromApplication,
                      const kxString& toApplication);

  private:
    std::map<kxString, int32_t> mUserCounters;
    std::map<kxString, int32_t> mSystemCounters;
  };

  virtual ~kxRegistry();

  // Merges into `target` (the built-in defaults, or empty for an older
  // version's names) the administrator defaults, the carried-over part of
  // `migrated`, the counter-filtered user layer and the forced values, in
  // this order; repairs empty values from `reference`; then the whole
  // result replaces the user layer.
  static void LoadPreferences(kxSectionContainer& target, const kxString& organisation,
                              const kxString& application, const kxSectionContainer& migrated,
                              const kxSectionContainer& reference);
  // Reads one layer (the user layer filtered by the counters) and merges it
  // into `target`.
  static void MergeSettingsLayer(kxSectionContainer& target, int32_t layer, const kxString& organisation,
                                 const kxString& application);
  static void MergeForcedSettings(kxSectionContainer& target, const kxString& organisation,
                                  const kxString& application);
  // The user values whose counters are not modified; acknowledges the
  // modified ones and writes the user counters back.
  static kxSectionContainer FilterUserSettings(const kxSectionContainer& userLayer,
                                               const kxString& organisation, const kxString& application);
  // The values of an older version that `current` still knows, plus a few
  // sections kept whole.
  static kxSectionContainer FilterMigratedSettings(const kxSectionContainer& migrated,
                                                   const kxSectionContainer& current);
  // The newest application name "<name> <major>.<minor>[ beta| alpha|
  // prealpha]" below the given version (or from the given version on) that
  // has stored user settings; "" when none. Versions below 3.0 are never
  // tried.
  static kxString FindPreviousVersionName(const kxString& organisation, const kxString& name,
                                          int32_t major, int32_t minor,
                                          cSearchStart start = cSearchStart::PreviousVersion);
  static bool HasSettings(const kxString& organisation, const kxString& application);
  // Fills values of `target` that are empty after trimming from the
  // trimmed values of `reference`; never adds a key.
  static void RepairRegistry(kxSectionContainer& target, const kxSectionContainer& reference);
  static kxString GetLastRepairReport();
  // The store name of a layer.
  static kxString GetSettingsName(int32_t layer, const kxString& application);
  static void WriteSettingsLayer(const kxSectionContainer& container, int32_t layer,
                                 const kxString& organisation, const kxString& application);
  static void WriteUserPreferences(const kxSectionContainer& container, const kxString& organisation,
                                   const kxString& application);
  static bool IsDisableStatisticsKey(const kxString& key);
};
