#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "kxInstalledLayout.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"

namespace
{
struct cLayoutCase
{
  std::string mName;
  bool mPagesBeside;
  bool mShareFolder;
  std::string mExpected; // relative to the prefix
};

class kxInstalledLayoutTest : public testing::TestWithParam<cLayoutCase>
{
};

TEST_P(kxInstalledLayoutTest, DataIsFoundBesideTheProgramFirstThenUnderThePrefix)
{
  const cLayoutCase& row = GetParam();
  const std::string prefix = kxTestSandbox::MakeFolder("layout-" + row.mName);
  std::filesystem::create_directories(prefix + "bin");
  if (row.mPagesBeside)
    std::filesystem::create_directories(prefix + "bin/html/manual");
  if (row.mShareFolder)
    std::filesystem::create_directories(prefix + "share/voxima-file-converter/html/manual");
  EXPECT_EQ(kxInstalledLayout::GetDataFolder(prefix + "bin"), prefix + row.mExpected);
  EXPECT_EQ(kxInstalledLayout::GetDataFolder(prefix + "bin/"), prefix + row.mExpected);
}

INSTANTIATE_TEST_SUITE_P(
  Layouts, kxInstalledLayoutTest,
  testing::Values(cLayoutCase{"BuildTree", true, false, "bin/"},
                  cLayoutCase{"Installed", false, true, "share/voxima-file-converter/"},
                  cLayoutCase{"BesideWinsOverShare", true, true, "bin/"},
                  cLayoutCase{"NeitherFallsBackToTheProgramFolder", false, false, "bin/"}),
  kxTestRowName());
} // namespace
