/*
 * Tests how preferences are put together from stored layers, using a fake settings store. Loading
 * starts from built-in defaults, applies the administrator's defaults, the user's values and the
 * administrator's forced values, and writes the result back as the user's layer. Modification
 * counters decide whether a user value is dropped. When the current version has no settings yet,
 * an older name can be searched for, loaded and passed to a normal load, which takes over what
 * still applies. Repair fills blank values from a reference. Results are mostly compared as flat
 * Section/Key maps.
 */
#include <ostream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kxRegistry.h"
#include "kxSectionContainer.h"
#include "kxSettingsStoreFake.h"
#include "kxTestRowName.h"

namespace
{
using cLayer = kxSettingsStoreFake::cLayer;
using cScope = kxSettingsStoreFake::cScope;

const kxString kOrganisation = "Tarnhold";
const kxString kName = "Voxima File Converter x64";
const kxString kApplication = kName + " 10.2";
const kxString kDefaults = kApplication + ".DefaultSettings";
const kxString kForced = kApplication + ".ForcedSettings";
const kxString kUserCounters = kApplication + ".DefaultSettingsModificationCounterUser";
const kxString kSystemCounters = kApplication + ".DefaultSettingsModificationCounterSystem";

// The container as "Section/Key" pairs, comparable with a stored layer.
cLayer Flatten(const kxSectionContainer& container)
{
  // A section without entries vanishes in this form, so its presence needs a separate HasSection
  // check.
  cLayer flat;
  for (auto section = container.Begin(); section != container.End(); ++section)
    for (auto entry = section->second->Begin(); entry != section->second->End(); ++entry)
      flat[section->first + "/" + entry->first] = entry->second;
  return flat;
}

kxSectionContainer BuiltInDefaults()
{
  // The settings all start as builtin, so a final value names the layer that won.
  return kxSectionContainer(
    {{"Settings",
      {{"Builtin", "builtin"}, {"Admin", "builtin"}, {"User", "builtin"}, {"Forced", "builtin"}}},
     {"Version", {{"ApplicationName", kApplication}}}});
}

cLayer Load()
{
  // The target brings the built-in defaults in and comes back as the merged result. The first
  // empty container means that there is nothing to migrate.
  kxSectionContainer target = BuiltInDefaults();
  kxRegistry::LoadPreferences(target, kOrganisation, kApplication, kxSectionContainer(),
                              kxSectionContainer());
  return Flatten(target);
}

class kxRegistryTest : public testing::Test
{
protected:
  // The fixture is built anew for each test, so each one starts with an empty store.
  kxSettingsStoreFake& mStore = kxSettingsStoreFake::InstallEmpty();
};
} // namespace

TEST_F(kxRegistryTest, LayersOverrideInOrderAndTheWholeResultIsWrittenBack)
{
  // Each key is overridden one layer further than the one before it: Settings/Admin stops at admin
  // and Settings/User at user, while Settings/Forced goes from builtin through admin and user to
  // forced.
  mStore.Set(cScope::System, kDefaults,
             {{"Settings/Admin", "admin"}, {"Settings/User", "admin"}, {"Settings/Forced", "admin"}});
  mStore.Set(cScope::User, kApplication,
             {{"Settings/User", "user"}, {"Settings/Forced", "user"}, {"Other/Own", "user"}});
  mStore.Set(cScope::System, kForced, {{"Settings/Forced", "forced"}, {"Locked/New", "forced"}});
  // Layers that belong to other names are not read.
  mStore.Set(cScope::User, kDefaults, {{"Settings/Builtin", "wrong scope"}});
  mStore.Set(cScope::System, kApplication, {{"Settings/Builtin", "wrong scope"}});

  const cLayer expected = {{"Settings/Builtin", "builtin"},
                           {"Settings/Admin", "admin"},
                           {"Settings/User", "user"},
                           {"Settings/Forced", "forced"},
                           {"Other/Own", "user"},
                           {"Locked/New", "forced"},
                           {"Version/ApplicationName", kApplication}};
  EXPECT_EQ(Load(), expected);
  // Built-in, administrator and forced values are written back too, so afterwards the user's layer
  // holds the full result and not just the user's own choices.
  EXPECT_EQ(mStore.Get(cScope::User, kApplication), expected);
  // Administrator layers are only read.
  EXPECT_EQ(mStore.Get(cScope::System, kForced).size(), 2u);
  EXPECT_EQ(kxRegistry::GetLastRepairReport(), "No registry errors detected.");
}

TEST_F(kxRegistryTest, ForcedValuesAloneFillAnEmptyContainer)
{
  mStore.Set(cScope::System, kForced, {{"Settings/Forced", "forced"}});
  mStore.Set(cScope::System, kDefaults, {{"Settings/Admin", "admin"}});
  kxSectionContainer forced;
  // Reads the forced layer alone: the administrator's default for Settings/Admin must not appear
  // in the result.
  kxRegistry::MergeForcedSettings(forced, kOrganisation, kApplication);
  EXPECT_EQ(Flatten(forced), (cLayer{{"Settings/Forced", "forced"}}));
}

namespace
{
// The test fixes the administrator's default at 5 and the user's value at 7, so an mLoaded of 7
// means that the user's value was kept and 5 that it was dropped.
struct cCounterCase
{
  const char* mName;
  cLayer mSystemCounters;
  cLayer mUserCounters;
  kxString mLoaded;
  cLayer mUserCountersAfter;
};

class kxRegistryCounterTest : public kxRegistryTest, public testing::WithParamInterface<cCounterCase>
{
};
} // namespace

TEST_P(kxRegistryCounterTest, DropsTheUserValueOnceWhenTheCountersDiffer)
{
  const cCounterCase& c = GetParam();
  mStore.Set(cScope::System, kDefaults, {{"Settings/User", "5"}});
  mStore.Set(cScope::User, kApplication, {{"Settings/User", "7"}});
  mStore.Set(cScope::System, kSystemCounters, c.mSystemCounters);
  mStore.Set(cScope::User, kUserCounters, c.mUserCounters);

  // Loading compares the two counters of a key that has a user value. If they differ, the user
  // value is dropped and the user's counter is brought in line with the administrator's, so the
  // next load finds them equal.
  EXPECT_EQ(Load().at("Settings/User"), c.mLoaded);
  EXPECT_EQ(mStore.Get(cScope::User, kUserCounters), c.mUserCountersAfter);

  // From then on the user's own value survives.
  mStore.Set(cScope::User, kApplication, {{"Settings/User", "9"}});
  EXPECT_EQ(Load().at("Settings/User"), "9");
}

// With 3 against 2, the value 7 gives way to 5 and the user's counter becomes 3. A missing
// administrator counter also differs from 4, and the user's counter is then removed. A raised
// counter for a key without a user value changes nothing and isn't copied. Counters are compared
// by their leading number, so a blank followed by 3 times equals 3.
INSTANTIATE_TEST_SUITE_P(
  Counters, kxRegistryCounterTest,
  testing::Values(
    cCounterCase{"NoCounters", {}, {}, "7", {}},
    cCounterCase{
      "EqualCounters", {{"Settings/User", "2"}}, {{"Settings/User", "2"}}, "7", {{"Settings/User", "2"}}},
    cCounterCase{"AdministratorRaised",
                 {{"Settings/User", "3"}},
                 {{"Settings/User", "2"}},
                 "5",
                 {{"Settings/User", "3"}}},
    cCounterCase{"AdministratorCounterMissing", {}, {{"Settings/User", "4"}}, "5", {}},
    cCounterCase{"OtherKeyRaised", {{"Settings/Other", "1"}}, {}, "7", {}},
    cCounterCase{"TextAfterTheNumberIsIgnored",
                 {{"Settings/User", " 3 times"}},
                 {{"Settings/User", "3"}},
                 "7",
                 {{"Settings/User", "3"}}}),
  kxTestRowName());

TEST_F(kxRegistryTest, ResetAllDropsEveryUserValueOnce)
{
  mStore.Set(cScope::System, kDefaults, {{"Settings/Admin", "admin"}});
  mStore.Set(cScope::User, kApplication,
             {{"Settings/Admin", "user"}, {"Settings/User", "user"}, {"Other/Own", "user"}});
  // The reset counter applies to all keys: 1 against no counter on the user's side drops the three
  // user values, including Settings/User and Other/Own, which have no counter of their own.
  mStore.Set(cScope::System, kSystemCounters,
             {{"Administrator/ResetAllUserSettings", "1"}, {"Settings/Admin", "2"}});
  // A counter of a key without a user value is left as it is.
  mStore.Set(cScope::User, kUserCounters, {{"Untouched/Key", "4"}});

  const cLayer loaded = Load();
  EXPECT_EQ(loaded.at("Settings/Admin"), "admin");
  // No administrator default exists for this key, so the built-in value comes back. Other/Own has
  // neither and disappears.
  EXPECT_EQ(loaded.at("Settings/User"), "builtin");
  EXPECT_EQ(loaded.count("Other/Own"), 0u);
  // The reset counter is now stored for the user, which keeps the reset from being repeated: the
  // value set next survives.
  EXPECT_EQ(mStore.Get(cScope::User, kUserCounters), (cLayer{{"Administrator/ResetAllUserSettings", "1"},
                                                             {"Settings/Admin", "2"},
                                                             {"Untouched/Key", "4"}}));

  mStore.Set(cScope::User, kApplication, {{"Settings/User", "again"}});
  EXPECT_EQ(Load().at("Settings/User"), "again");
}

TEST_F(kxRegistryTest, MigratesTheNewestOlderVersionOnce)
{
  // A beta of a higher minor version is still newer than the release of 9.3.
  const kxString older = kName + " 9.4 beta";
  mStore.Set(cScope::User, kName + " 9.3",
             {{"Version/ApplicationName", "ninethree"}, {"Settings/User", "9.3"}});
  mStore.Set(cScope::User, older,
             {{"Version/Application", older},
              {"Settings/User", "migrated"},
              {"Settings/Gone", "migrated"},
              {"Removed/Key", "migrated"},
              {"NavigationWindow/Anything", "migrated"}});
  mStore.Set(cScope::System, kDefaults, {{"Settings/Admin", "admin"}});

  // Migration is meant for a name without settings of its own; the second load below creates them.
  ASSERT_FALSE(kxRegistry::HasSettings(kOrganisation, kApplication));
  ASSERT_EQ(kxRegistry::FindPreviousVersionName(kOrganisation, kName, 10, 2), older);
  kxSectionContainer migrated;
  kxRegistry::LoadPreferences(migrated, kOrganisation, older, kxSectionContainer(), kxSectionContainer());

  kxSectionContainer target = BuiltInDefaults();
  kxRegistry::LoadPreferences(target, kOrganisation, kApplication, migrated, kxSectionContainer());
  const cLayer loaded = Flatten(target);
  EXPECT_EQ(loaded.at("Settings/User"), "migrated");
  EXPECT_EQ(loaded.at("Settings/Admin"), "admin");
  EXPECT_EQ(loaded.at("NavigationWindow/Anything"), "migrated");
  EXPECT_EQ(loaded.at("Version/ApplicationName"), kApplication);
  // Version/Application, Settings/Gone and Removed/Key are not in the built-in defaults and so are
  // not taken over. NavigationWindow is exempt from that check.
  EXPECT_EQ(loaded.count("Version/Application"), 0u);
  EXPECT_EQ(loaded.count("Settings/Gone"), 0u);
  EXPECT_EQ(loaded.count("Removed/Key"), 0u);
  // The current name now has settings of its own: no migration next time.
  EXPECT_TRUE(kxRegistry::HasSettings(kOrganisation, kApplication));
  EXPECT_EQ(mStore.Get(cScope::User, kApplication), loaded);
}

TEST_F(kxRegistryTest, MigrationCarriesOnlyWhatTheCurrentDefaultsKnow)
{
  // The last three sections are carried whole, although the current defaults lack them. Elsewhere
  // a key is carried only if the same section has it now: Known is, with its old value, but
  // Unknown is not.
  const kxSectionContainer migrated({{"Settings", {{"Known", "old"}, {"Unknown", "old"}}},
                                     {"Empty", {{"Unknown", "old"}}},
                                     {"Missing", {{"Key", "old"}}},
                                     {"NavigationWindow", {{"A", "old"}}},
                                     {"SurfaceAppCreationParameters", {{"B", "old"}}},
                                     {"CorvaneAppCreationParameters", {{"C", "old"}}}});
  const kxSectionContainer current(
    {{"Settings", {{"Known", "new"}, {"Other", "new"}}}, {"Empty", {{"Key", "new"}}}});
  const kxSectionContainer carried = kxRegistry::FilterMigratedSettings(migrated, current);
  EXPECT_EQ(Flatten(carried), (cLayer{{"Settings/Known", "old"},
                                      {"NavigationWindow/A", "old"},
                                      {"SurfaceAppCreationParameters/B", "old"},
                                      {"CorvaneAppCreationParameters/C", "old"}}));
  // A section known on both sides is created even when none of its keys is carried.
  EXPECT_TRUE(carried.HasSection("Empty"));
  EXPECT_FALSE(carried.HasSection("Missing"));
}

namespace
{
// mStored and mFound hold just the version part, which the test puts after kName. An empty mFound
// stands for no result.
struct cSearchCase
{
  const char* mName;
  int32_t mMajor;
  int32_t mMinor;
  kxRegistry::cSearchStart mStart;
  std::vector<kxString> mStored;
  kxString mFound;
};

class kxRegistrySearchTest : public kxRegistryTest, public testing::WithParamInterface<cSearchCase>
{
};
} // namespace

TEST_P(kxRegistrySearchTest, FindsTheNewestStoredName)
{
  const cSearchCase& c = GetParam();
  for (const kxString& version : c.mStored)
    mStore.Set(cScope::User, kName + " " + version, {{"Version/Application", "x"}});
  const kxString expected = c.mFound.empty() ? kxString() : kName + " " + c.mFound;
  EXPECT_EQ(kxRegistry::FindPreviousVersionName(kOrganisation, kName, c.mMajor, c.mMinor, c.mStart),
            expected);
}

// Versions are tried downwards, and within one version the release comes before beta, alpha and
// prealpha. From 10.2 the newer 10.3 is ignored, and 10.2 itself counts only with GivenVersion.
// From 10.0 the search goes on at 9.20, so a stored 9.21 is not found. It ends at 3.0 prealpha:
// 2.20 is not tried, and starting before 3.0 leaves nothing to try.
INSTANTIATE_TEST_SUITE_P(Versions, kxRegistrySearchTest,
                         testing::Values(cSearchCase{"ReleaseBeforeBeta",
                                                     10,
                                                     2,
                                                     kxRegistry::cSearchStart::PreviousVersion,
                                                     {"10.1 beta", "10.1", "10.0"},
                                                     "10.1"},
                                         cSearchCase{"BetaBeforeAlpha",
                                                     10,
                                                     2,
                                                     kxRegistry::cSearchStart::PreviousVersion,
                                                     {"10.0 prealpha", "10.0 alpha", "10.0 beta"},
                                                     "10.0 beta"},
                                         cSearchCase{"OwnVersionSkipped",
                                                     10,
                                                     2,
                                                     kxRegistry::cSearchStart::PreviousVersion,
                                                     {"10.2", "10.3", "9.20"},
                                                     "9.20"},
                                         cSearchCase{"OwnVersionFirst",
                                                     10,
                                                     2,
                                                     kxRegistry::cSearchStart::GivenVersion,
                                                     {"10.2 alpha", "10.1"},
                                                     "10.2 alpha"},
                                         cSearchCase{"MinorZeroStartsAtPreviousMajor",
                                                     10,
                                                     0,
                                                     kxRegistry::cSearchStart::PreviousVersion,
                                                     {"9.21", "9.20 alpha", "9.1"},
                                                     "9.20 alpha"},
                                         cSearchCase{"OldestVersionTried",
                                                     10,
                                                     2,
                                                     kxRegistry::cSearchStart::PreviousVersion,
                                                     {"3.0 prealpha", "2.20"},
                                                     "3.0 prealpha"},
                                         cSearchCase{"NothingBelowThree",
                                                     3,
                                                     0,
                                                     kxRegistry::cSearchStart::PreviousVersion,
                                                     {"2.20", "3.0"},
                                                     ""}),
                         kxTestRowName());

TEST_F(kxRegistryTest, SearchProbesEveryCandidateInOrder)
{
  EXPECT_EQ(kxRegistry::FindPreviousVersionName(kOrganisation, kName, 10, 2), "");
  const std::vector<kxString>& probed = mStore.GetProbed();
  // 10.1 and 10.0 are two versions, and the 7 majors from 9 to 3 have 21 minors each, 20 down to
  // 0. That makes 2 + 147 = 149 versions, and 4 names for each give 596.
  ASSERT_EQ(probed.size(), 596u);
  const std::vector<kxString> first(probed.begin(), probed.begin() + 9);
  EXPECT_EQ(first,
            (std::vector<kxString>{kName + " 10.1", kName + " 10.1 beta", kName + " 10.1 alpha",
                                   kName + " 10.1 prealpha", kName + " 10.0", kName + " 10.0 beta",
                                   kName + " 10.0 alpha", kName + " 10.0 prealpha", kName + " 9.20"}));
  EXPECT_EQ(probed.back(), kName + " 3.0 prealpha");
}

TEST(kxRegistry, SettingsNames)
{
  // 2 selects the default layer and 1 the forced layer; 0 and 7 leave the name alone. The same
  // suffix isn't added twice, but a different one already there doesn't prevent the new one.
  EXPECT_EQ(kxRegistry::GetSettingsName(2, "App"), "App.DefaultSettings");
  EXPECT_EQ(kxRegistry::GetSettingsName(2, "App.DefaultSettings"), "App.DefaultSettings");
  EXPECT_EQ(kxRegistry::GetSettingsName(1, "App"), "App.ForcedSettings");
  EXPECT_EQ(kxRegistry::GetSettingsName(1, "App.ForcedSettings"), "App.ForcedSettings");
  EXPECT_EQ(kxRegistry::GetSettingsName(1, "App.DefaultSettings"), "App.DefaultSettings.ForcedSettings");
  EXPECT_EQ(kxRegistry::GetSettingsName(0, "App.ForcedSettings"), "App.ForcedSettings");
  EXPECT_EQ(kxRegistry::GetSettingsName(7, "App"), "App");
  using cManager = kxRegistry::cModifiedSystemDefaultPreferencesManager;
  // 0 gives the user's counters and 1 the system's; with 2 the suffix names no scope.
  EXPECT_EQ(cManager::GetCounterSettingsName("App", 0), "App.DefaultSettingsModificationCounterUser");
  EXPECT_EQ(cManager::GetCounterSettingsName("App", 1), "App.DefaultSettingsModificationCounterSystem");
  EXPECT_EQ(cManager::GetCounterSettingsName("App", 2), "App.DefaultSettingsModificationCounter");
}

TEST_F(kxRegistryTest, WritesTheSystemLayersUnderTheirOwnNames)
{
  const kxSectionContainer values({{"S", {{"K", "v"}}}});
  // Both numbered layers go to the system scope, and the user preferences to the user scope under
  // the plain name.
  kxRegistry::WriteSettingsLayer(values, 2, kOrganisation, kApplication);
  kxRegistry::WriteSettingsLayer(values, 1, kOrganisation, kApplication);
  kxRegistry::WriteUserPreferences(values, kOrganisation, kApplication);
  for (const auto& [scope, name] : std::vector<std::pair<cScope, kxString>>{
         {cScope::System, kDefaults}, {cScope::System, kForced}, {cScope::User, kApplication}})
    EXPECT_EQ(mStore.Get(scope, name), (cLayer{{"S/K", "v"}})) << name;
}

namespace
{
struct cRepairCase
{
  const char* mName;
  kxString mTargetValue;
  kxString mReferenceKey;
  kxString mReferenceValue;
  kxString mRepaired;
  kxString mReport;
};

using kxRegistryRepairTest = testing::TestWithParam<cRepairCase>;
} // namespace

TEST_P(kxRegistryRepairTest, FillsOnlyEmptyValues)
{
  const cRepairCase& c = GetParam();
  kxSectionContainer target({{"S", {{c.mReferenceKey, c.mTargetValue}, {"Kept", "x"}}}});
  const kxSectionContainer reference(
    {{"S", {{c.mReferenceKey, c.mReferenceValue}, {"Kept", "y"}, {"Absent", "z"}}}});
  kxRegistry::RepairRegistry(target, reference);
  // Absent exists only in the reference and must not be created, and Kept already has a value, so
  // it stays x.
  EXPECT_EQ(Flatten(target), (cLayer{{"S/" + c.mReferenceKey, c.mRepaired}, {"S/Kept", "x"}}));
  EXPECT_EQ(kxRegistry::GetLastRepairReport(), c.mReport);
}

// A value of blanks and tabs counts as empty, and the reference value is trimmed before it is
// stored. 3/1 stands for three reference entries, Absent included, and one value filled. A blank
// reference value fixes nothing, and DisableStatistics_Usage stays empty although the reference
// has a value for it. When nothing was filled, the report says that no errors were detected.
INSTANTIATE_TEST_SUITE_P(
  Repairs, kxRegistryRepairTest,
  testing::Values(
    cRepairCase{"EmptyFilledTrimmed", " \t", "Key", " value\r\n", "value", "[Total/Fixed] = [3/1]"},
    cRepairCase{"ReferenceBlank", "", "Key", " \t\n", "", "No registry errors detected."},
    cRepairCase{"ValueKept", "mine", "Key", "value", "mine", "No registry errors detected."},
    cRepairCase{"StatisticsKeyNeverFilled", "", "DisableStatistics_Usage", "true", "",
                "No registry errors detected."}),
  kxTestRowName());

TEST(kxRegistry, EmptyReferenceRepairsNothing)
{
  kxSectionContainer target({{"S", {{"K", ""}}}});
  kxRegistry::RepairRegistry(target, kxSectionContainer({{"S", {{"K", "v"}}}}));
  // This first repair leaves a report with a fix in it, so the check below shows that a run with
  // an empty reference replaces the report too.
  ASSERT_EQ(kxRegistry::GetLastRepairReport(), "[Total/Fixed] = [1/1]");
  kxRegistry::RepairRegistry(target, kxSectionContainer());
  EXPECT_EQ(kxRegistry::GetLastRepairReport(), "No registry errors detected.");
}
