/*
 * Checks the steps that turn the file names of a series into layouts, which are maps from path to
 * a five-part position in X, Y, Z, C, T order, one map per image. A name is first split into texts
 * and counters. The layout with delimiter takes positions from those counters, while the layout
 * without delimiter pours the ordered files into the sizes given by a list of entries. In both, F
 * spreads files over several images and N adds no position. Further checks cover what is derived
 * from these: sizes, maps from position to file, entries and expected file counts.
 */
#include <limits>

#include <ostream>

#include <gtest/gtest.h>

#include "kxException.h"
#include "kxFileReaderSeriesAdjustable2Dialog.h"
#include "kxSeriesDimensionLetters.h"
#include "kxSeriesDimension.h"

namespace
{
using cModel = kxFileReaderSeriesAdjustable2Dialog;
using cIndices = std::vector<uint64_t>;

// mTexts[i] is the text before mCounters[i], so a name that starts with digits has an empty first
// text. Text after the last counter adds one more entry: a1b gives the texts a and b but the one
// counter 1. Directory and extension are left out.
struct cTokenCase
{
  const char* mPath;
  std::vector<kxString> mTexts;
  std::vector<uint64_t> mCounters;
};

std::ostream& operator<<(std::ostream& out, const cTokenCase& c)
{
  return out << c.mPath;
}

class kxTokenizeFileNameTest : public ::testing::TestWithParam<cTokenCase>
{
};

TEST_P(kxTokenizeFileNameTest, SplitsTheBaseNameIntoTextsAndCounters)
{
  // Both outputs start filled to show that the call replaces their content and does not append.
  std::vector<kxString> texts{"stale"};
  std::vector<uint64_t> counters{99};
  kxTokenizeFileName(GetParam().mPath, texts, counters);
  EXPECT_EQ(texts, GetParam().mTexts);
  EXPECT_EQ(counters, GetParam().mCounters);
}

INSTANTIATE_TEST_SUITE_P(
  Names, kxTokenizeFileNameTest,
  ::testing::Values(
    cTokenCase{"/d/scan-t01-z005-c1.tif", {"scan-t", "-z", "-c"}, {1, 5, 1}},
    cTokenCase{"/d/0012.tif", {""}, {12}}, cTokenCase{"/d/abc.tif", {"abc"}, {}},
    cTokenCase{"a1b2", {"a", "b"}, {1, 2}}, cTokenCase{"a1b", {"a", "b"}, {1}},
    cTokenCase{"/d9/x007.tif", {"x"}, {7}},
    // Over-long digit runs saturate.
    cTokenCase{"t123456789012345678901234567890.tif", {"t"}, {std::numeric_limits<uint64_t>::max()}}));

TEST(kxSeriesDimensionTest, NamesAndAxes)
{
  const char* names[] = {"None", "X", "Y", "Z", "C", "T", "F"};
  for (kxSeriesDimension code = 0; code <= F; ++code)
    EXPECT_EQ(kxDimensionName(code), names[code]);
  EXPECT_EQ(kxDimensionName(7), "Unknown");
  EXPECT_EQ(kxDimensionIndex(kSeriesDimensionX), 0u);
  EXPECT_EQ(kxDimensionIndex(T), 4u);
  // Codes outside X to T have no axis. For the others the index is the code minus one, so T, code
  // 5, has index 4.
  for (kxSeriesDimension code : {N, F, 7, -1})
    EXPECT_THROW(kxDimensionIndex(code), kxException) << code;
}

std::set<kxString> Files(std::initializer_list<const char*> names)
{
  return {names.begin(), names.end()};
}

TEST(kxFileSeriesLayoutBuildersTest, WithDelimiterSubtractsTheMinimum)
{
  const auto layouts = cModel::BuildLayoutWithDelimiter(
    Files({"/s/img-z5.tif", "/s/img-z6.tif", "/s/img-z7.tif", "/s/img-z8.tif", "/s/img-z9.tif"}), {Z});
  ASSERT_EQ(layouts.size(), 1u);
  EXPECT_EQ(layouts[0].at("/s/img-z5.tif"), (cIndices{0, 0, 0, 0, 0}));
  EXPECT_EQ(layouts[0].at("/s/img-z9.tif"), (cIndices{0, 0, 4, 0, 0}));
  EXPECT_EQ(cModel::GetLayoutSizes(layouts), (cModel::cSizes{1, 1, 5, 1, 1}));
}

TEST(kxFileSeriesLayoutBuildersTest, TwoSplitCountersNumberTheImagesLeftFastest)
{
  std::set<kxString> files;
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 3; ++b)
      files.insert("/s/p" + std::to_string(a) + "q" + std::to_string(b) + "z0.tif");
  const auto layouts = cModel::BuildLayoutWithDelimiter(files, {F, F, Z});
  ASSERT_EQ(layouts.size(), 6u);
  // The image number is a + 2 * b, as the left counter has two values: p1q2 lands in image 1 + 2 *
  // 2 = 5.
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 3; ++b)
      EXPECT_EQ(layouts[a + 2 * b].count("/s/p" + std::to_string(a) + "q" + std::to_string(b) + "z0.tif"),
                1u);
  // The F entry takes the number of images as its size, and the list is filled up to three entries
  // with N of size 0.
  EXPECT_EQ(kxMakeSeriesDimensionEntries({F}, layouts, cModel::GetLayoutSizes(layouts)),
            (std::vector<kxSeriesDimensionEntry>{{F, 6}, {N, 0}, {N, 0}}));
}

TEST(kxFileSeriesLayoutBuildersTest, NoneCounterLeavesFilesOnOnePlaceAndTheLastPathWins)
{
  const auto layouts =
    cModel::BuildLayoutWithDelimiter(Files({"/s/a1_z0.tif", "/s/a2_z0.tif", "/s/a3_z0.tif"}), {N, Z});
  ASSERT_EQ(layouts.size(), 1u);
  // The layout is keyed by path and keeps all three files; the map from position to file has room
  // for one, so a later path replaces an earlier one.
  EXPECT_EQ(layouts[0].size(), 3u);
  const auto maps = cModel::GetLayoutFileMaps(layouts);
  EXPECT_EQ(maps[0].at({0, 0, 0, 0, 0}), "/s/a3_z0.tif");
}

TEST(kxFileSeriesLayoutBuildersTest, SameDimensionTwiceTheRightCounterDecides)
{
  const auto layouts = cModel::BuildLayoutWithDelimiter(Files({"/s/a3_b7.tif", "/s/a5_b9.tif"}), {Z, Z});
  // Minimum over both counters is 3; the right counter gives the index.
  EXPECT_EQ(layouts[0].at("/s/a3_b7.tif")[2], 4u);
  // 9 - 3 = 6; the left counter alone would give 5 - 3 = 2.
  EXPECT_EQ(layouts[0].at("/s/a5_b9.tif")[2], 6u);
}

TEST(kxFileSeriesLayoutBuildersTest, SplitCounterOverNoFilesStillGivesImageZero)
{
  const auto layouts = cModel::BuildLayoutWithDelimiter({}, {F});
  ASSERT_EQ(layouts.size(), 1u);
  EXPECT_TRUE(layouts[0].empty());
  EXPECT_EQ(cModel::GetLayoutSizes(layouts), (cModel::cSizes{1, 1, 1, 1, 1}));
}

std::set<kxString> Numbered(int count)
{
  std::set<kxString> files;
  for (int i = 0; i < count; ++i)
    files.insert("/s/f" + std::to_string(i) + ".tif");
  return files;
}

TEST(kxFileSeriesLayoutBuildersTest, WithoutDelimiterPoursWithTheLastEntryFastest)
{
  const std::vector<kxSeriesDimensionEntry> entries{{Z, 3}, {T, 2}, {N, 0}};
  // Three by two entries offer six places: file i goes to Z = i / 2 and T = i % 2, and the seventh
  // file, f6, finds none.
  const auto seven = cModel::BuildLayoutWithoutDelimiter(Numbered(7), entries);
  ASSERT_EQ(seven.size(), 1u);
  const std::vector<std::pair<uint64_t, uint64_t>> zt = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}};
  for (size_t i = 0; i < zt.size(); ++i)
    EXPECT_EQ(seven[0].at("/s/f" + std::to_string(i) + ".tif"),
              (cIndices{0, 0, zt[i].first, 0, zt[i].second}));
  EXPECT_EQ(seven[0].count("/s/f6.tif"), 0u);

  const auto five = cModel::BuildLayoutWithoutDelimiter(Numbered(5), entries);
  EXPECT_EQ(five[0].size(), 5u);
  EXPECT_EQ(cModel::GetLayoutFileMaps(five)[0].count({0, 0, 2, 0, 1}), 0u);
}

TEST(kxFileSeriesLayoutBuildersTest, WithoutDelimiterSplitEntryAlternatesImages)
{
  // F is the last entry and so runs fastest: file i goes to image i % 2 at Z = i / 2.
  const auto layouts = cModel::BuildLayoutWithoutDelimiter(Numbered(4), {{Z, 2}, {F, 2}});
  ASSERT_EQ(layouts.size(), 2u);
  EXPECT_EQ(layouts[0].at("/s/f0.tif"), (cIndices{0, 0, 0, 0, 0}));
  EXPECT_EQ(layouts[1].at("/s/f1.tif"), (cIndices{0, 0, 0, 0, 0}));
  EXPECT_EQ(layouts[0].at("/s/f2.tif"), (cIndices{0, 0, 1, 0, 0}));
  EXPECT_EQ(layouts[1].at("/s/f3.tif"), (cIndices{0, 0, 1, 0, 0}));
}

TEST(kxFileSeriesLayoutBuildersTest, WithoutDelimiterImageCountIsBoundedAndNeverZero)
{
  // A product of user sizes far beyond the files (and beyond 64 bits).
  const uint64_t huge = std::numeric_limits<uint64_t>::max() / 2;
  const auto layouts = cModel::BuildLayoutWithoutDelimiter(Numbered(3), {{F, huge}, {F, huge}, {Z, 1}});
  ASSERT_EQ(layouts.size(), 3u);
  EXPECT_EQ(layouts[0].count("/s/f0.tif"), 1u);
  EXPECT_EQ(layouts[1].count("/s/f1.tif"), 1u);
  EXPECT_EQ(layouts[2].count("/s/f2.tif"), 1u);

  EXPECT_EQ(cModel::BuildLayoutWithoutDelimiter(Numbered(3), {{F, 0}, {Z, 3}}).size(), 1u);
  // Images no file reaches are not made.
  EXPECT_EQ(cModel::BuildLayoutWithoutDelimiter(Numbered(2), {{F, 3}, {Z, 2}}).size(), 1u);
  EXPECT_EQ(cModel::BuildLayoutWithoutDelimiter({}, {{F, 4}}).size(), 1u);
}

TEST(kxFileSeriesLayoutBuildersTest, WithoutEntriesOnlyTheFirstFileIsPlaced)
{
  const auto layouts = cModel::BuildLayoutWithoutDelimiter(Numbered(3), {{N, 0}, {N, 0}, {N, 0}});
  ASSERT_EQ(layouts[0].size(), 1u);
  EXPECT_EQ(layouts[0].count("/s/f0.tif"), 1u);
}

TEST(kxFileSeriesLayoutBuildersTest, FilesOrderByCountersThenTextThenPath)
{
  // Counters compare as numbers before texts, so 2 comes before 10 although x10 sorts first as
  // text.
  std::vector<kxTokenizedFileName> files{kxTokenizedFileName("x10-1"), kxTokenizedFileName("x2-1"),
                                         kxTokenizedFileName("x2-0")};
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files[0].mPath, "x2-0");
  EXPECT_EQ(files[1].mPath, "x2-1");
  EXPECT_EQ(files[2].mPath, "x10-1");
  EXPECT_TRUE(kxTokenizedFileName("a1") < kxTokenizedFileName("b1"));
  // Counters and text are the same once the extension is dropped, so the full path decides.
  EXPECT_TRUE(kxTokenizedFileName("a.tif") < kxTokenizedFileName("a.tiff"));
}

TEST(kxFileSeriesLayoutBuildersTest, EntriesAndExpectedCountFromCounters)
{
  const cModel::cSizes sizes{1, 1, 10, 1, 5};
  EXPECT_EQ(kxMakeSeriesDimensionEntries({Z, T}, {{}}, sizes),
            (std::vector<kxSeriesDimensionEntry>{{Z, 10}, {T, 5}, {N, 0}}));
  EXPECT_EQ(cModel::GetExpectedFileCount({Z, T}, {{}}, sizes), 50u);
  // Z counts once although two counters use it. In the next check N adds no factor, which leaves
  // the product at 1.
  EXPECT_EQ(cModel::GetExpectedFileCount({Z, Z}, {{}}, sizes), 10u);
  EXPECT_EQ(cModel::GetExpectedFileCount({N}, {{}}, sizes), 1u);
  // Three factors of 2^40 make 2^120, so the count stops at the largest 64-bit value instead of
  // wrapping.
  const uint64_t big = uint64_t{1} << 40;
  EXPECT_EQ(cModel::GetExpectedFileCount({Z, C, T}, {{}}, {1, 1, big, big, big}),
            std::numeric_limits<uint64_t>::max());
}
} // namespace
