#include <gtest/gtest.h>

#include "kxSeriesNameTools.h"

namespace
{
TEST(kxSeriesNameToolsTest, SortByNumbersAfterByteOrder)
{
  std::vector<kxString> names{"img_10.tif", "img_9.tif", "img_09.tif", "img.tif"};
  kxSortByNumbers(names);
  EXPECT_EQ(names, (std::vector<kxString>{"img.tif", "img_09.tif", "img_9.tif", "img_10.tif"}));
}

TEST(kxSeriesNameToolsTest, SplitsAlternatingGroups)
{
  std::vector<kxString> texts;
  std::vector<kxString> digits;
  kxSplitDigitGroups("img_001_t05", texts, digits);
  EXPECT_EQ(texts, (std::vector<kxString>{"img_", "_t"}));
  EXPECT_EQ(digits, (std::vector<kxString>{"001", "05"}));
  kxSplitDigitGroups("7a", texts, digits);
  EXPECT_EQ(texts, (std::vector<kxString>{"", "a"}));
  EXPECT_EQ(digits, (std::vector<kxString>{"7", ""}));

  std::vector<int32_t> numbers;
  kxSplitDigitGroupsToNumbers("a99999999999b", texts, numbers);
  EXPECT_EQ(numbers, (std::vector<int32_t>{2147483647, 0}));
}

TEST(kxSeriesNameToolsTest, NumberAfterTheLastDelimiter)
{
  uint64_t number = 0;
  EXPECT_TRUE(kxFindNumberAfterLast("A_Z1_Z22", "_Z", number));
  EXPECT_EQ(number, 22u);
  EXPECT_FALSE(kxFindNumberAfterLast("A_Z1_ZX", "_Z", number));
  std::set<uint64_t> values;
  EXPECT_TRUE(kxCollectNumberAfterLast("A_CH5", {"_C", "_CH"}, values));
  EXPECT_EQ(values, (std::set<uint64_t>{5}));
}

TEST(kxSeriesNameToolsTest, CountersFromDelimitersThenLeftovers)
{
  const kxSeriesFileCounters counters("/d/run7_t3_ch2_9.tif");
  // Walking from the end: 9 is left over, _CH gives C, _T gives T, 7 left over.
  EXPECT_EQ(counters.mCounters[3], 2u);
  EXPECT_EQ(counters.mCounters[4], 3u);
  EXPECT_EQ(counters.mCounters[0], 9u);
  EXPECT_EQ(counters.mCounters[1], 7u);
  EXPECT_FALSE(counters.mCounters[2]);
  EXPECT_TRUE(counters.mLeftovers.empty());
}

TEST(kxSeriesNameToolsTest, SortsByDimensionsSlowestLast)
{
  const std::vector<kxString> names{"a0_z1_t1.tif", "a0_z0_t1.tif", "a0_z1_t0.tif", "a0_z0_t0.tif"};
  EXPECT_EQ(kxSortSeriesFilesByDimensions(names),
            (std::vector<kxString>{"a0_z0_t0.tif", "a0_z1_t0.tif", "a0_z0_t1.tif", "a0_z1_t1.tif"}));
  EXPECT_EQ(kxSortSeriesFilesByDimensions(names, {4, 2}),
            (std::vector<kxString>{"a0_z0_t0.tif", "a0_z0_t1.tif", "a0_z1_t0.tif", "a0_z1_t1.tif"}));
}

TEST(kxSeriesNameToolsTest, SizesAreWrittenOnlyWhenTheyMultiplyUp)
{
  std::vector<kxString> names;
  for (int z = 1; z <= 6; ++z)
    for (int c = 1; c <= 2; ++c)
      names.push_back("A_Z" + std::to_string(z) + "_C" + std::to_string(c));
  std::array<uint64_t, 5> sizes{9, 9, 9, 9, 9};
  kxGetSeriesSizesXYZCT(names, sizes);
  EXPECT_EQ(sizes, (std::array<uint64_t, 5>{1, 1, 6, 2, 1}));

  names.push_back("A_Z7_C1");
  sizes = {9, 9, 9, 9, 9};
  kxGetSeriesSizesXYZCT(names, sizes);
  EXPECT_EQ(sizes, (std::array<uint64_t, 5>{9, 9, 9, 9, 9}));

  uint64_t z = 0, c = 0, t = 0;
  kxGetSeriesSizesZCT({"s_t0_c0", "s_t0_c1", "s_t1_c0", "s_t1_c1"}, z, c, t);
  EXPECT_EQ(z, 1u);
  EXPECT_EQ(c, 2u);
  EXPECT_EQ(t, 2u);
}

TEST(kxSeriesNameToolsTest, ReordersFromFileOrderToTheSequence)
{
  // Files listed with C fastest (the name reads _z then _c).
  const std::vector<kxString> names{"s_z0_c0.tif", "s_z0_c1.tif", "s_z1_c0.tif",
                                    "s_z1_c1.tif", "s_z2_c0.tif", "s_z2_c1.tif"};
  EXPECT_EQ(kxReorderSeriesFiles(names, "zct"),
            (std::vector<kxString>{"s_z0_c0.tif", "s_z1_c0.tif", "s_z2_c0.tif", "s_z0_c1.tif",
                                   "s_z1_c1.tif", "s_z2_c1.tif"}));
  EXPECT_EQ(kxReorderSeriesFiles(names, "CZT"), names);
  EXPECT_EQ(kxReorderSeriesFiles(names, "bogus"), kxReorderSeriesFiles(names, "ZCT"));
  EXPECT_TRUE(kxReorderSeriesFiles({}, "ZCT").empty());
}
} // namespace
