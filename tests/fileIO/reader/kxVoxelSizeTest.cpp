/*
 * Checks how voxel sizes are merged over several images, written as text, computed from parameters
 * and combined per axis. Merging yields one state per axis: a common value, "*" for values that
 * differ, or "?" where a value is missing. The tests mostly compare the three axis texts joined by
 * blanks, so one string covers the whole state.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "kxVoxelSize.h"

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

kxString Texts(const kxVoxelSize& size)
{
  return size.GetX().ToString() + " " + size.GetY().ToString() + " " + size.GetZ().ToString();
}

// Puts the keys into the one section the computation is tested with, ConfigurationsInfo.
kxSectionContainer Info(std::map<kxString, kxString> keys)
{
  return kxSectionContainer({{"ConfigurationsInfo", std::move(keys)}});
}
} // namespace

TEST(kxVoxelSize, AggregatesEachAxisOnItsOwn)
{
  // X unique, Y different, Z partly 0 (0 wins over different).
  const kxVoxelSize size =
    kxVoxelSize::Aggregate({{0.5f, 0.5f, 0.0f}, {0.5f, 0.25f, 0.5f}, {0.5f, 0.5f, 0.5f}});
  EXPECT_EQ(Texts(size), "0.500 * ?");
  EXPECT_TRUE(size.GetX().IsSet());
  // An axis with differing values still counts as set, because every image has a size there; only
  // "?" makes it, and with it the whole size, unset.
  EXPECT_TRUE(size.GetY().IsSet());
  EXPECT_FALSE(size.GetZ().IsSet());
  EXPECT_FALSE(size.IsSet());
  // The plain values can't express the difference: "*" and "?" both come out as 0.
  const kxVector3 values = size.GetValues();
  EXPECT_FLOAT_EQ(values.x, 0.5f);
  EXPECT_EQ(values.y, 0.0f);
  EXPECT_EQ(values.z, 0.0f);

  const kxVoxelSize copy = size;
  EXPECT_EQ(Texts(copy), "0.500 * ?");
  EXPECT_EQ(Texts(kxVoxelSize::Aggregate({})), "? ? ?");
  EXPECT_TRUE(kxVoxelSize::Aggregate({{0.2f, 0.2f, 1.0f}, {0.2f, 0.2f, 1.0f}}).IsSet());
}

// Scenes whose sizes were computed apart agree but for float rounding; a
// negative step (a stack recorded downward) is one size too.
TEST(kxVoxelSize, SizesWithinTheToleranceAreOne)
{
  // Differences around the seventh digit merge into one value. The next check has 0.5002 against
  // 0.5, which is 0.04 percent apart and already counts as different.
  EXPECT_EQ(
    Texts(kxVoxelSize::Aggregate(
      {{1.6f, 1.6000001f, -6.228f}, {1.59999999f, 1.6f, -6.2280002f}, {1.6000002f, 1.6f, -6.228f}})),
    "1.60 1.60 -6.23");
  EXPECT_EQ(Texts(kxVoxelSize::Aggregate({{0.5002f, 1.0f, 1.0f}, {0.5f, 1.0f, 1.0f}})), "* 1.00 1.00");
}

// Three significant digits in one fixed-point form at every size, trailing
// zeros kept: a value just under a power of ten (54.4 / 544) reads as the
// power itself does.
TEST(kxVoxelSize, SizesShowThreeSignificantDigits)
{
  // The digits are counted after rounding: 99.96 becomes "100" without decimals, while 0.0999
  // needs no rounding up and keeps four places. Digits before the point are not cut, so 1250 stays
  // "1250".
  const std::pair<double, const char*> cases[] = {
    {0.325, "0.325"},         {1.0, "1.00"},          {0.1, "0.100"},     {54.4 / 544, "0.100"},
    {0.0999, "0.0999"},       {0.0114, "0.0114"},     {0.001, "0.00100"}, {0.00114, "0.00114"},
    {0.00012345, "0.000123"}, {0.00001, "0.0000100"}, {12.345, "12.3"},   {99.96, "100"},
    {1250.0, "1250"},         {-6.228, "-6.23"}};
  for (const auto& [value, text] : cases)
  {
    EXPECT_EQ(kxVoxelSizeText(value), text) << value;
    EXPECT_EQ(kxVoxelSize::Aggregate({{value, value, value}}).GetX().ToString(), text) << value;
  }
}

TEST(kxVoxelSize, NonFiniteValuesCountAsNotSet)
{
  const kxVoxelSize size = kxVoxelSize::Aggregate({{kNaN, kInfinity, -kInfinity}});
  EXPECT_EQ(Texts(size), "? ? ?");
  EXPECT_FALSE(size.IsSet());
  // NaN never compares equal to itself, so a plain comparison would report two of them as
  // different sizes, "*". They have to be sorted out as missing first.
  EXPECT_EQ(Texts(kxVoxelSize::Aggregate({{kNaN, 1.0f, 1.0f}, {kNaN, 1.0f, 1.0f}})), "? 1.00 1.00");
}

TEST(kxVoxelSize, ComputesFromExtentsAndSizes)
{
  // The sequence 2 0 1 3 4 assigns the sizes 10 to Z, 1024 to X and 2 to Y. This gives 10.24 /
  // 1024 = 0.01 for X, 4 / 2 = 2 for Y and (6 - 1) / 10 = 0.5 for Z; a minimum that is not given
  // counts as 0.
  auto [forced, computed] = kxVoxelSize::FromParameters(Info({{"ForcedVoxelSize", "0.100 0.100 0.500"},
                                                              {"DataSizeV", "10 1024 2 3 5"},
                                                              {"DimensionSequence", "2 0 1 3 4"},
                                                              {"ExtendMaxX", "10.240"},
                                                              {"ExtendMaxY", "4.000"},
                                                              {"ExtendMinZ", "1.000"},
                                                              {"ExtendMaxZ", "6.000"}}));
  EXPECT_FLOAT_EQ(forced.z, 0.5f);
  EXPECT_FLOAT_EQ(computed.x, 0.01f);
  EXPECT_FLOAT_EQ(computed.y, 2.0f);
  EXPECT_FLOAT_EQ(computed.z, 0.5f);

  // A Z size of 0 loses the whole computed size; missing keys give zeros.
  computed =
    kxVoxelSize::FromParameters(
      Info({{"DataSizeV", "4 4 0 1 1"}, {"DimensionSequence", "0 1 2 3 4"}, {"ExtendMaxX", "1.000"}}))
      .second;
  // X on its own would be 1 / 4 = 0.25, so the 0 shows that the result is given up as a whole and
  // not per axis.
  EXPECT_EQ(computed.x, 0.0f);
  computed = kxVoxelSize::FromParameters(Info({{"ForcedVoxelSize", "1 2 3"}})).second;
  EXPECT_EQ(computed.x, 0.0f);
  EXPECT_EQ(kxVoxelSize::FromParameters(kxSectionContainer()).first.x, 0.0f);
  // An extent that does not fit a float is no voxel size.
  forced = kxVoxelSize::FromParameters(Info({{"ForcedVoxelSize", "nan inf 2"}})).first;
  EXPECT_EQ(forced.x, 0.0f);
  EXPECT_EQ(forced.y, 0.0f);
}

TEST(kxVoxelSize, CombinesPerAxis)
{
  // The difference forgives 0.1004 against 0.1 and gives 0. The deviation doesn't: it returns the
  // first argument's value on an axis that is not equal and 0 on one that is.
  const kxVector3 difference = kxVoxelSizeDifference({0.1004f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f});
  EXPECT_EQ(difference.x, 0.0f);
  const kxVector3 deviation = kxVoxelSizeDeviation({0.1004f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f});
  EXPECT_FLOAT_EQ(deviation.x, 0.1004f);
  EXPECT_EQ(deviation.y, 0.0f);
  // A 0 in the first argument means that the axis has no override, so the second argument's value
  // shows through.
  const kxVector3 effective = kxVoxelSizeOverride({0.0f, 0.0f, 2.0f}, {0.5f, 0.5f, 1.0f});
  EXPECT_FLOAT_EQ(effective.x, 0.5f);
  EXPECT_FLOAT_EQ(effective.z, 2.0f);
  EXPECT_TRUE(kxVoxelSizeIsComplete({1.0f, 1.0f, 1.0f}));
  EXPECT_FALSE(kxVoxelSizeIsComplete({1.0f, 0.0f, 1.0f}));
}
