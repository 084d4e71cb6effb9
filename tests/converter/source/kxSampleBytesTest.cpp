/*
 * Checks half-float widening and in-place byte reversal against tables of exact results, including
 * subnormals, infinities and a buffer that does not divide evenly into samples.
 */
#include "kxSampleBytes.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace
{
TEST(kxSampleBytesTest, WidensHalfFloats)
{
  struct cCase
  {
    uint16_t mHalf;
    float mValue;
  };
  const cCase cases[] = {
    {0x0000, 0.0f},
    {0x3c00, 1.0f},
    {0xc000, -2.0f},
    {0x7bff, 65504.0f},
    // Subnormals: the smallest, and the largest below the normals.
    {0x0001, std::ldexp(1.0f, -24)},
    {0x03ff, std::ldexp(1023.0f, -24)},
    {0x7c00, INFINITY},
    {0xfc00, -INFINITY},
  };
  for (const cCase& item : cases)
    EXPECT_EQ(kxHalfToFloat(item.mHalf), item.mValue) << std::hex << item.mHalf;
  // NaN equals nothing, itself included, and -0 equals 0, so the table's comparison could show
  // neither; each is tested by its own property.
  EXPECT_TRUE(std::isnan(kxHalfToFloat(0x7e00)));
  EXPECT_TRUE(std::signbit(kxHalfToFloat(0x8000)));
}

TEST(kxSampleBytesTest, ReversesEachSampleAndLeavesAPartialOneAlone)
{
  // 17 is one more than a multiple of 2, 4 and 8 and two more than a multiple of 3, so those sizes
  // leave a tail: 3-byte samples leave 16 and 17 in place.
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  struct cCase
  {
    uint32_t mSampleBytes;
    std::vector<uint8_t> mExpected;
  };
  const cCase cases[] = {
    {1, bytes},
    {2, {2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11, 14, 13, 16, 15, 17}},
    {3, {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 16, 17}},
    {4, {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13, 17}},
    {8, {8, 7, 6, 5, 4, 3, 2, 1, 16, 15, 14, 13, 12, 11, 10, 9, 17}},
  };
  for (const cCase& item : cases)
  {
    std::vector<uint8_t> swapped = bytes;
    kxReverseSampleBytes(swapped.data(), swapped.size(), item.mSampleBytes);
    EXPECT_EQ(swapped, item.mExpected) << item.mSampleBytes;
  }
}
} // namespace
