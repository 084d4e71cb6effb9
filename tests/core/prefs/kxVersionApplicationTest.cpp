#include <gtest/gtest.h>

#include "kxVersionApplication.h"

// Each test runs in a process of its own, so each starts with an empty registry.

TEST(kxVersionApplication, TextsOfTheRegisteredVersionAndASecondInitChangesNothing)
{
  kxVersionApplication::Init("Voxima File Converter x64", 10, 2, 0, "", "Jun 18 2024");
  kxVersionApplication::Init("Other", 1, 1, 1, "beta", "today");
  EXPECT_EQ(kxVersionApplication::GetMajorMinorText(), "10.2");
  EXPECT_EQ(kxVersionApplication::GetVersionText(), "10.2.0 [Jun 18 2024]");
  EXPECT_EQ(kxVersionApplication::GetFullVersionText(), "Voxima File Converter x64 10.2.0 [Jun 18 2024]");
  EXPECT_EQ(kxVersionApplication::GetBuildVersionText(),
            "Voxima File Converter x64 10.2.0 [Jun 18 2024] Build 67164 for x64 (win)");
  EXPECT_EQ(kxVersionApplication::GetNameMajorMinorText(), "Voxima File Converter x64 10.2");
  EXPECT_EQ(kxVersionApplication::GetMajorMinorReleaseText(), "10.2");
  EXPECT_EQ(kxVersionApplication::GetPatch(), 0);
}

TEST(kxVersionApplication, SuffixStandsWholeInTheTexts)
{
  kxVersionApplication::Init("Name", 3, 4, 5, "beta 3", "D");
  EXPECT_EQ(kxVersionApplication::GetVersionText(), "3.4.5beta 3 [D]");
  EXPECT_EQ(kxVersionApplication::GetMajorMinorReleaseText(), "3.4 beta");
  EXPECT_EQ(kxVersionApplication::GetSuffix(), "beta 3");
  EXPECT_EQ(kxVersionApplication::GetDate(), "D");
}

TEST(kxVersionApplication, AccessorsBeforeInitGiveEmptyValuesAndInitCannotReplaceThem)
{
  EXPECT_EQ(kxVersionApplication::GetName(), "");
  EXPECT_EQ(kxVersionApplication::GetMajor(), 0);
  EXPECT_EQ(kxVersionApplication::GetFullVersionText(), " 0.0.0 []");
  kxVersionApplication::Init("Late", 1, 2, 3, "", "D");
  EXPECT_EQ(kxVersionApplication::GetName(), "");
}

TEST(kxVersionApplication, ReleaseTypeAndPlatformText)
{
  const std::pair<const char*, const char*> releases[] = {
    {"prealpha2", " prealpha"}, {"alpha", " alpha"}, {"beta", " beta"}, {"rc1", ""}, {"", ""}};
  for (const auto& [suffix, expected] : releases)
    EXPECT_EQ(kxVersionApplication::GetReleaseType(suffix), expected) << suffix;
  const std::pair<const char*, const char*> platforms[] = {
    {"x64", " (win)"}, {"arm64", " (macOS)"}, {"x86_64", " (macOS-x86_64)"}, {"ia64", ""}};
  for (const auto& [word, expected] : platforms)
    EXPECT_EQ(kxVersionApplication::GetPlatformText(word), expected) << word;
}
