#include <gtest/gtest.h>

#include "kxNoSuchParameterException.h"
#include "kxNoSuchSectionException.h"
#include "kxPreferences.h"
#include "kxSectionContainer.h"

namespace
{
const kxSectionContainer gCurrent({{"Settings", {{"Free", "mine"}, {"Locked", "mine"}}}});
const kxSectionContainer gForced({{"Settings", {{"Locked", "admin"}}}, {"Other", {{"K", "admin"}}}});
} // namespace

TEST(kxPreferences, ForcedValueWinsAndRefusesWrites)
{
  kxPreferences view(gCurrent, gForced);
  EXPECT_FALSE(view.IsEditable("Settings", "Locked"));
  view.SetParameter("Settings", "Locked", "changed");
  EXPECT_EQ(view.GetValues().GetParameter("Settings", "Locked"), "mine");
  EXPECT_EQ(view.GetParameter("Settings", "Locked"), "admin");
  // From then on the current values hold the forced value too.
  EXPECT_EQ(view.GetValues().GetParameter("Settings", "Locked"), "admin");

  EXPECT_TRUE(view.IsEditable("Settings", "Free"));
  view.SetParameter("Settings", "Free", "changed");
  EXPECT_EQ(view.GetParameter("Settings", "Free"), "changed");
  EXPECT_TRUE(view.IsEditable("Nowhere", "Nothing"));
}

TEST(kxPreferences, EditsACopy)
{
  kxSectionContainer current = gCurrent;
  kxSectionContainer forced = gForced;
  kxPreferences view(current, forced);
  view.SetParameter("Settings", "Free", "changed");
  forced.Clear();
  EXPECT_EQ(current.GetParameter("Settings", "Free"), "mine");
  EXPECT_FALSE(view.IsEditable("Settings", "Locked"));
}

TEST(kxPreferences, NeverCreatesASection)
{
  kxPreferences view(gCurrent, gForced);
  EXPECT_THROW(view.SetParameter("Missing", "Key", "v"), kxNoSuchSectionException);
  EXPECT_FALSE(view.HasSection("Missing"));
  // A forced value whose section the current values lack cannot be read.
  EXPECT_THROW(view.GetParameter("Other", "K"), kxNoSuchSectionException);
  EXPECT_THROW(view.GetParameter("Settings", "Missing"), kxNoSuchParameterException);
  view.SetParameter("Settings", "New", "v");
  EXPECT_TRUE(view.HasParameter("Settings", "New"));
}
