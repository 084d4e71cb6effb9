/*
 * Checks the text a version record prints: one line for the record itself, then lines for those
 * components whose build differs from that of the record holding them.
 */
#include <gtest/gtest.h>

#include "kxProgramVersion.h"

namespace
{
// Everything but name, build and components is fixed, so the build alone decides whether a
// component is printed.
kxProgramVersion MakeVersion(const kxString& name, int32_t build,
                             std::vector<kxProgramVersion> components = {})
{
  return kxProgramVersion(name, "x64", 1, 2, 3, build, "Jan 2 2024", "Tarnhold", "notice",
                          std::move(components));
}
} // namespace

TEST(kxProgramVersionTest, ThisProgramPrintsOneLine)
{
  const kxProgramVersion& version = kxGetProgramVersion();
  EXPECT_EQ(version.ToString(), "VoximaFileConverter x64 10.2.0 [Jun 18 2024] Build 67164");
  EXPECT_EQ(version.GetCompany(), "Tarnhold");
  EXPECT_FALSE(version.GetNotice().empty());
  EXPECT_TRUE(version.GetComponents().empty());
  // The same address shows that both calls return one shared record.
  EXPECT_EQ(&kxGetProgramVersion(), &version);
}

TEST(kxProgramVersionTest, DefaultRecordIsEmpty)
{
  // The two leading blanks are the separators after the empty name and the empty platform.
  EXPECT_EQ(kxProgramVersion().ToString(), "  0.0.0 [] Build 0");
}

TEST(kxProgramVersionTest, ComponentsWithTheSameBuildAreLeftOut)
{
  const kxProgramVersion version =
    MakeVersion("Main", 100, {MakeVersion("Same", 100), MakeVersion("Other", 7)});
  EXPECT_EQ(version.ToString(), "Main x64 1.2.3 [Jan 2 2024] Build 100\n"
                                "Other x64 1.2.3 [Jan 2 2024] Build 7");
}

TEST(kxProgramVersionTest, ComponentsFollowTheirOwnRuleRecursively)
{
  // The inner component differs from its parent but not from the top record.
  const kxProgramVersion version = MakeVersion(
    "Main", 100, {MakeVersion("Mid", 5, {MakeVersion("Inner", 100), MakeVersion("Leaf", 6)})});
  // Nested components follow their parent, depth first and without indentation, and no line break
  // ends the text.
  EXPECT_EQ(version.ToString(), "Main x64 1.2.3 [Jan 2 2024] Build 100\n"
                                "Mid x64 1.2.3 [Jan 2 2024] Build 5\n"
                                "Inner x64 1.2.3 [Jan 2 2024] Build 100\n"
                                "Leaf x64 1.2.3 [Jan 2 2024] Build 6");
}

TEST(kxProgramVersionTest, NegativeNumbersPrintWithAMinusSign)
{
  const kxProgramVersion version("N", "P", -1, 0, -2, -3, "D", "", "", {});
  EXPECT_EQ(version.ToString(), "N P -1.0.-2 [D] Build -3");
}
