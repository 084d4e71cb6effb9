/*
 * Checks how warning limits, show flags and messages are read from and written to the "Warnings"
 * section, under keys made of an id and a suffix, such as "0_limit". The tests replace the content
 * of the live preferences container and then look at it both through kxWarningPreferences and
 * directly. They cover a missing section, the defaults, the parsing of stored texts, the setters,
 * and a raised limit that outranks the stored one without being written.
 */
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>

#include <gtest/gtest.h>

#include "kxPreferencesApplication.h"
#include "kxSectionContainer.h"
#include "kxWarningPreferences.h"

namespace
{
// Returns a reference, so assigning to it replaces the content of the singleton's own container,
// which the warning objects read.
kxSectionContainer& LiveContainer()
{
  return *kxPreferencesApplication::GetInstance()->GetSectionContainer();
}

// Live preferences holding a "Warnings" section with `values`.
void StoreWarnings(const std::map<kxString, kxString>& values)
{
  // Assigning a whole container drops the sections an earlier test left behind.
  LiveContainer() = kxSectionContainer({{"Warnings", values}});
}
} // namespace

TEST(kxWarningPreferences, WithoutTheSectionNothingIsAskedAndNothingIsStored)
{
  // The key sits in another section on purpose: "0_show" under "Settings" must not count as a
  // warning's flag.
  LiveContainer() = kxSectionContainer({{"Settings", {{"0_show", "true"}}}});
  kxWarningPreferences warnings;
  EXPECT_FALSE(warnings.GetShow(0));
  EXPECT_EQ(warnings.GetLimit(0), 0u);
  EXPECT_EQ(warnings.GetMessage(0), "");

  // Without the section the setters and ShowAll change nothing; they must not create it.
  warnings.SetShow(0, true);
  warnings.SetLimit(0, 5);
  warnings.SetMessage(0, "Continue?");
  warnings.ShowAll();
  EXPECT_FALSE(LiveContainer().HasSection("Warnings"));
  EXPECT_FALSE(warnings.GetShow(0));
}

TEST(kxWarningPreferences, DefaultsFillTheSectionAndReadBack)
{
  // The old "0_limit" must be overwritten with 50000, while "5_show" belongs to no default and
  // must survive. That makes three ids times three keys plus one, ten entries.
  kxSectionContainer defaults({{"Warnings", {{"0_limit", "7"}, {"5_show", "false"}}}});
  kxWarningPreferences().SetDefaults(defaults);
  const kxParameterSection& section = defaults.GetSection("Warnings");

  const struct
  {
    const char* mId;
    const char* mLimit;
    const char* mMessageStart;
  } expected[] = {
    {"0", "50000", "Considering the current amount of spots displayed, switching to Sphere mode now\n"},
    {"1", "20000",
     "Considering the current amount of tracks displayed, switching to Cylinder mode now\n"},
    {"2", "10000000",
     "Considering the total number of triangles of the surfaces, switching to Triangles mode now\n"},
  };
  for (const auto& warning : expected)
  {
    SCOPED_TRACE(warning.mId);
    const kxString id = warning.mId;
    EXPECT_EQ(section.GetParameter(id + "_limit"), warning.mLimit);
    EXPECT_EQ(section.GetParameter(id + "_show"), "true");
    const kxString& message = section.GetParameter(id + "_message");
    EXPECT_EQ(message.rfind(warning.mMessageStart, 0), 0u) << message;
    EXPECT_NE(message.find("could lead to a lack of interactivity or even to a memory overflow.\n"),
              kxString::npos);
    // The ending is compared by cutting as many characters from the back of the message as the
    // expected text has.
    const kxString end = "power.\n\n Do you want to continue?";
    EXPECT_EQ(message.substr(message.size() - end.size()), end);
  }
  // The nine defaults, with the foreign key left alone.
  EXPECT_EQ(std::distance(section.Begin(), section.End()), 10);
  EXPECT_EQ(section.GetParameter("5_show"), "false");

  LiveContainer() = defaults;
  kxWarningPreferences warnings;
  // The named ids stand for the numbers in the keys: Triangles reads "2_limit", hence 10000000.
  EXPECT_EQ(warnings.GetLimit(kxWarningPreferences::Triangles), 10000000u);
  EXPECT_TRUE(warnings.GetShow(kxWarningPreferences::Cylinders));
  EXPECT_EQ(warnings.GetMessage(1), section.GetParameter("1_message"));
}

TEST(kxWarningPreferences, StoredTextsReadAsTheirValues)
{
  // Limits take the leading number: " 42x" gives 42, while "abc" and a missing key give 0. The
  // largest 64-bit value must come through whole. For the flags "1" and "true" count as true;
  // "yes", "True" and a missing key do not.
  StoreWarnings({{"0_limit", "abc"},
                 {"0_show", "1"},
                 {"1_limit", " 42x"},
                 {"1_show", "yes"},
                 {"2_limit", "18446744073709551615"},
                 {"2_show", "True"},
                 {"3_show", "true"}});
  kxWarningPreferences warnings;
  EXPECT_EQ(warnings.GetLimit(0), 0u);
  EXPECT_EQ(warnings.GetLimit(1), 42u);
  EXPECT_EQ(warnings.GetLimit(2), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(warnings.GetLimit(3), 0u);
  EXPECT_TRUE(warnings.GetShow(0));
  EXPECT_FALSE(warnings.GetShow(1));
  EXPECT_FALSE(warnings.GetShow(2));
  EXPECT_TRUE(warnings.GetShow(3));
  EXPECT_FALSE(warnings.GetShow(4));
}

TEST(kxWarningPreferences, SettersStoreIntoAnExistingSection)
{
  StoreWarnings({{"1_show", "true"}, {"7_show", "false"}});
  kxWarningPreferences warnings;
  // 2 to the power of 40 is 1099511627776, too large for 32 bits, so a narrower type on the way
  // would show.
  warnings.SetLimit(0, uint64_t(1) << 40);
  warnings.SetShow(1, false);
  // A negative id is an ordinary key prefix here, and line feeds in the text must survive storing.
  warnings.SetMessage(-1, "Go on?\n\n Really?");
  EXPECT_EQ(LiveContainer().GetParameter("Warnings", "0_limit"), "1099511627776");
  EXPECT_EQ(LiveContainer().GetParameter("Warnings", "1_show"), "false");
  EXPECT_EQ(LiveContainer().GetParameter("Warnings", "-1_message"), "Go on?\n\n Really?");
  EXPECT_EQ(warnings.GetLimit(0), uint64_t(1) << 40);
  EXPECT_EQ(warnings.GetMessage(-1), "Go on?\n\n Really?");

  // Sets the flag of ids 0 to 2 whether it was false, as for 1, or missing, as for 0 and 2. Id 7
  // is left as it was.
  warnings.ShowAll();
  for (const char* key : {"0_show", "1_show", "2_show"})
    EXPECT_EQ(LiveContainer().GetParameter("Warnings", key), "true") << key;
  EXPECT_EQ(LiveContainer().GetParameter("Warnings", "7_show"), "false");
}

TEST(kxWarningPreferences, ARaisedLimitHoldsForTheRunWhateverIsStored)
{
  StoreWarnings({{"0_limit", "500"}, {"1_limit", "20000"}});
  // Set through a temporary object and read through another one, so the raised limit cannot live
  // in the object itself.
  kxWarningPreferences().SetCachedLimit(1, 35000);

  // Another object sees the same run.
  kxWarningPreferences warnings;
  EXPECT_EQ(warnings.GetLimit(1), 35000u);
  // Storing a limit still reaches the section, but GetLimit goes on answering with the raised one.
  warnings.SetLimit(1, 100);
  EXPECT_EQ(LiveContainer().GetParameter("Warnings", "1_limit"), "100");
  EXPECT_EQ(warnings.GetLimit(1), 35000u);
  // Other ids still read the store; the raised limit is never stored.
  EXPECT_EQ(warnings.GetLimit(0), 500u);
  // A second raise replaces the first, and the stored 100 stays untouched.
  warnings.SetCachedLimit(1, 40000);
  EXPECT_EQ(warnings.GetLimit(1), 40000u);
  EXPECT_EQ(LiveContainer().GetParameter("Warnings", "1_limit"), "100");
}
