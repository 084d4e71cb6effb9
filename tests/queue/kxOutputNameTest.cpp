#include "kxOutputName.h"

#include <unistd.h>

#include <filesystem>
#include <ostream>

#include <gtest/gtest.h>

#include "kxTestRowName.h"
#include "kxTestSandbox.h"

namespace
{
struct cSpellingRow
{
  const char* mName;
  // Both below the row's folder, which holds "real/", "other/" and the link
  // "link" to "real".
  const char* mPath;
  const char* mOther;
  bool mSame;
};

std::ostream& operator<<(std::ostream& stream, const cSpellingRow& row)
{
  return stream << row.mName;
}

class kxOutputNameSpellingTest : public testing::TestWithParam<cSpellingRow>
{
};

TEST_P(kxOutputNameSpellingTest, OneFileIsOneNameHoweverSpelled)
{
  const std::string root = kxTestSandbox::MakeFolder("names");
  std::filesystem::create_directory(root + "real");
  std::filesystem::create_directory(root + "other");
  std::filesystem::create_directory_symlink(root + "real", root + "link");
  EXPECT_EQ(kxOutputName(root + GetParam().mPath) == kxOutputName(root + GetParam().mOther),
            GetParam().mSame);
}

INSTANTIATE_TEST_SUITE_P(
  Spellings, kxOutputNameSpellingTest,
  testing::Values(cSpellingRow{"symlink", "link/x.vxf", "real/x.vxf", true},
                  cSpellingRow{"dot_dot", "real/../real/x.vxf", "real/x.vxf", true},
                  cSpellingRow{"doubled_slash", "real//x.vxf", "real/x.vxf", true},
                  cSpellingRow{"dot", "real/./x.vxf", "real/x.vxf", true},
                  cSpellingRow{"dot_dot_through_link", "link/../other/x.vxf", "other/x.vxf", true},
                  cSpellingRow{"missing_folder_through_link", "link/new/x.vxf", "real/new/x.vxf", true},
                  cSpellingRow{"missing_folders_doubled_slash", "real/new//deeper/x.vxf",
                               "real/new/deeper/x.vxf", true},
                  cSpellingRow{"other_name", "real/y.vxf", "real/x.vxf", false},
                  cSpellingRow{"other_case", "real/X.vxf", "real/x.vxf", false},
                  cSpellingRow{"other_folder", "other/x.vxf", "real/x.vxf", false},
                  cSpellingRow{"other_missing_folder", "real/new/x.vxf", "real/old/x.vxf", false}),
  kxTestRowName());

// The input list forgets a name by making it again: a folder made in
// between (as Start makes the output folders) leaves the name as it was.
TEST(kxOutputName, StaysTheSameWhenItsFolderIsMade)
{
  const std::string root = kxTestSandbox::MakeFolder("made");
  const std::string links = kxTestSandbox::MakeFolder("links");
  std::filesystem::create_directory_symlink(root, links + "link");
  const std::string path = links + "link/new/deeper/x.vxf";
  const kxOutputName before(path);
  std::filesystem::create_directories(root + "new/deeper");
  EXPECT_TRUE(kxOutputName(path) == before);
  EXPECT_TRUE(kxOutputName(root + "new/deeper/x.vxf") == before);
}

// A bare name lies in the working folder; a name at the root in "/".
TEST(kxOutputName, BareNamesAndNamesAtTheRoot)
{
  char folder[4096];
  ASSERT_NE(::getcwd(folder, sizeof folder), nullptr);
  EXPECT_TRUE(kxOutputName("x.vxf") == kxOutputName(std::string(folder) + "/x.vxf"));
  EXPECT_TRUE(kxOutputName("/x.vxf") == kxOutputName("//x.vxf"));
}
} // namespace
