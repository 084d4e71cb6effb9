#include <fstream>
#include <limits>
#include <vector>

#include <ostream>

#include <gtest/gtest.h>

#include "kxFileReaderSeriesFileCheck.h"
#include "kxSeriesList.h"
#include "kxTestSandbox.h"

namespace
{
// A folder of empty files.
kxString MakeFolder(const std::vector<kxString>& names)
{
  const kxString folder = kxTestSandbox::MakeFolder("series");
  for (const kxString& name : names)
    std::ofstream(folder + name);
  return folder;
}

std::vector<kxString> Names(const kxSeriesList& list, const kxString& folder)
{
  std::vector<kxString> names;
  for (const kxString& path : list)
    names.push_back(path.substr(folder.size()));
  return names;
}

// Accepts the paths of a fixed set and records what it was asked.
class cFileCheck : public kxFileReaderSeriesFileCheck
{
public:
  explicit cFileCheck(std::set<kxString> accepted)
    : kxFileReaderSeriesFileCheck(nullptr), mAccepted(std::move(accepted))
  {
  }
  bool IsFileOfImage(kxString fileName) override
  {
    mAsked.push_back(fileName);
    return mAccepted.count(fileName) > 0;
  }

  std::set<kxString> mAccepted;
  std::vector<kxString> mAsked;
};

struct cListCase
{
  const char* mInput;
  std::vector<kxString> mFolder;
  uint64_t mVariableCounters;
  std::vector<kxString> mExpected;
};

std::ostream& operator<<(std::ostream& out, const cListCase& c)
{
  return out << c.mInput << " with " << c.mVariableCounters << " variable counters";
}

class kxSeriesListBuildTest : public ::testing::TestWithParam<cListCase>
{
};

TEST_P(kxSeriesListBuildTest, ListsTheMembersSortedByNumber)
{
  const kxString folder = MakeFolder(GetParam().mFolder);
  const kxSeriesList list(folder + GetParam().mInput, nullptr, GetParam().mVariableCounters);
  EXPECT_EQ(Names(list, folder), GetParam().mExpected);
}

const std::vector<kxString> kMixed = {"img_001.tif", "img_002.tif",   "img_010.tif", "img_7.tif",
                                      "img_001.jpg", "img_001_b.tif", "IMG_003.TIF"};

INSTANTIATE_TEST_SUITE_P(
  Folders, kxSeriesListBuildTest,
  ::testing::Values(
    // Extension, text groups and number of groups must agree; the
    // input's own parts are never upper-cased.
    cListCase{"img_001.tif", kMixed, 0, {"img_001.tif", "img_002.tif", "img_7.tif", "img_010.tif"}},
    cListCase{"IMG_003.TIF",
              kMixed,
              0,
              {"img_001.tif", "img_002.tif", "IMG_003.TIF", "img_7.tif", "img_010.tif"}},
    cListCase{"image.tif", {"image.tif", "image2.tif", "imagex.tif"}, 0, {"image.tif"}},
    cListCase{"scan12", {"scan12", "scan13", "scan13.tif"}, 0, {"scan12"}},
    cListCase{"run3_t001.tif",
              {"run3_t001.tif", "run3_t002.tif", "run4_t001.tif"},
              1,
              {"run3_t001.tif", "run3_t002.tif"}},
    cListCase{"run3_t001.tif", {"run3_t001.tif", "run03_t002.tif"}, 1, {"run3_t001.tif"}},
    cListCase{"run3_t001.tif",
              {"run3_t001.tif", "run3_t002.tif", "run4_t001.tif"},
              0,
              {"run3_t001.tif", "run3_t002.tif", "run4_t001.tif"}},
    // Time stamps beyond 32 bits keep their order.
    cListCase{"t20240101120001.tif",
              {"t20240101120001.tif", "t20240101120000.tif", "t99999999999999999999999.tif",
               "t20240101115959.tif"},
              0,
              {"t20240101115959.tif", "t20240101120000.tif", "t20240101120001.tif",
               "t99999999999999999999999.tif"}}));

TEST(kxSeriesListTest, MissingInputIsAbsentFromItsOwnList)
{
  const kxString folder = MakeFolder({"img_002.tif"});
  EXPECT_EQ(Names(kxSeriesList(folder + "img_001.tif", nullptr, 0), folder),
            (std::vector<kxString>{"img_002.tif"}));
}

TEST(kxSeriesListTest, NameOfDigitsOnlyIsNotListedButStillChecked)
{
  const kxString folder = MakeFolder({"0001.tif", "0002.tif"});
  EXPECT_EQ(Names(kxSeriesList(folder + "0001.tif", nullptr, 0), folder),
            (std::vector<kxString>{"0001.tif"}));

  cFileCheck rejectAll({});
  EXPECT_TRUE(kxSeriesList(folder + "0001.tif", &rejectAll, 0).empty());
  EXPECT_EQ(rejectAll.mAsked, (std::vector<kxString>{folder + "0001.tif"}));
}

TEST(kxSeriesListTest, FileCheckDecidesForAtMostTenPaths)
{
  for (int count : {10, 11})
  {
    std::vector<kxString> names;
    for (int i = 0; i < count; ++i)
      names.push_back("f_" + std::to_string(i) + ".tif");
    const kxString folder = MakeFolder(names);
    cFileCheck check({folder + "f_0.tif", folder + "f_3.tif"});
    const kxSeriesList list(folder + "f_0.tif", &check, 0);
    if (count == 10)
      EXPECT_EQ(Names(list, folder), (std::vector<kxString>{"f_0.tif", "f_3.tif"}));
    else
    {
      EXPECT_EQ(list.size(), 11u);
      EXPECT_TRUE(check.mAsked.empty());
    }
  }
}

TEST(kxSeriesListTest, FileNamesComeInByteOrder)
{
  const kxString folder = MakeFolder({"img_7.tif", "img_010.tif"});
  const kxSeriesList list(folder + "img_7.tif", nullptr, 0);
  EXPECT_EQ(Names(list, folder), (std::vector<kxString>{"img_7.tif", "img_010.tif"}));
  EXPECT_EQ(list.GetFileNames(), (std::set<kxString>{folder + "img_010.tif", folder + "img_7.tif"}));
}

TEST(kxSeriesListTest, SetPathRebuildsWithoutTheCheck)
{
  const kxString folder = MakeFolder({"a_1.tif", "a_2.tif", "b_1.tif"});
  cFileCheck check({});
  kxSeriesList list(folder + "a_1.tif", &check, 0);
  EXPECT_TRUE(list.empty());
  list.SetPath(folder + "b_1.tif");
  EXPECT_EQ(Names(list, folder), (std::vector<kxString>{"b_1.tif"}));
  EXPECT_EQ(list.GetPath(), folder + "b_1.tif");
}

TEST(kxSeriesListTest, NoFolderPartListsNothing)
{
  EXPECT_TRUE(kxSeriesList("img_001.tif", nullptr, 0).empty());
  EXPECT_TRUE(kxSeriesList("/no/such/folder/img_001.tif", nullptr, 0).empty());
}
} // namespace
