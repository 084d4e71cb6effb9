/*
 * Checks how the registry moves counters between memory and the "UsageData" section of the
 * preferences. Load takes numbers from the stored text, SetCounter changes them in memory, and
 * Save writes them back and raises SessionId by one. Each test begins by replacing the
 * application's container, which the registry reads and writes.
 */
#include <gtest/gtest.h>

#include "kxPreferencesApplication.h"
#include "kxSectionContainer.h"
#include "kxUsageDataEventRegistryQt.h"

namespace
{
kxSectionContainer* Preferences()
{
  return kxPreferencesApplication::GetInstance()->GetSectionContainer();
}

TEST(kxUsageDataEventRegistryQtTest, CountsTheFirstSessionFromZero)
{
  kxPreferencesApplication::GetInstance()->SetSectionContainer(kxSectionContainer());
  kxUsageDataEventRegistryQt registry;
  registry.Load();
  EXPECT_EQ(0, registry.GetCounter("SessionId"));
  EXPECT_EQ(0, registry.GetCounter("Anything"));

  // Saving moves the session number from 0 to 1. "Anything" was only asked for, and that does not
  // create a stored entry.
  registry.Save();
  EXPECT_EQ(1, registry.GetCounter("SessionId"));
  EXPECT_EQ(kxSectionContainer({{"UsageData", {{"SessionId", "1"}}}}).ToString(),
            Preferences()->ToString());
}

TEST(kxUsageDataEventRegistryQtTest, LoadsDecimalNumbersAndSkipsEverythingElse)
{
  // Leading blanks and a sign are accepted and trailing text is ignored, so " 12abc" gives 12.
  // Values one past either end of the 32-bit range are skipped, not clamped.
  kxPreferencesApplication::GetInstance()->SetSectionContainer(kxSectionContainer({
    {"UsageData",
     {{"Leading", " 12abc"},
      {"Negative", "-5"},
      {"Plus", "+7"},
      {"Word", "abc"},
      {"Empty", ""},
      {"TooLarge", "2147483648"},
      {"Largest", "2147483647"},
      {"TooSmall", "-2147483649"}}},
  }));
  kxUsageDataEventRegistryQt registry;
  // Set before Load, so the 3 expected below shows that an unreadable entry leaves a counter alone
  // instead of resetting it to 0.
  registry.SetCounter("Word", 3);
  registry.Load();

  const struct
  {
    const char* mName;
    int32_t mExpected;
  } cases[] = {
    {"Leading", 12}, {"Negative", -5}, {"Plus", 7},     {"Largest", 2147483647},
    {"Word", 3},     {"Empty", 0},     {"TooLarge", 0}, {"TooSmall", 0},
  };
  for (const auto& each : cases)
    EXPECT_EQ(each.mExpected, registry.GetCounter(each.mName)) << each.mName;
}

TEST(kxUsageDataEventRegistryQtTest, SavesEveryCounterAndKeepsOtherStoredValues)
{
  kxPreferencesApplication::GetInstance()->SetSectionContainer(kxSectionContainer({
    {"UsageData", {{"SessionId", "4"}, {"Unreadable", "x"}}},
    {"Other", {{"Key", "value"}}},
  }));
  kxUsageDataEventRegistryQt registry;
  registry.Load();
  registry.SetCounter("Clicks", -2);
  // "Unreadable" never became a counter, so Save has to write into the existing section rather
  // than replace it. SessionId goes from 4 to 5.
  registry.Save();

  const kxSectionContainer expected({
    {"UsageData", {{"Clicks", "-2"}, {"SessionId", "5"}, {"Unreadable", "x"}}},
    {"Other", {{"Key", "value"}}},
  });
  EXPECT_EQ(expected.ToString(), Preferences()->ToString());
}
} // namespace
