/*
 * Lays a small image out in memory as each table row describes, reads it back through a
 * kxRawImageSource and compares each sample with a value worked out from its position. The source
 * gets two callbacks over the same bytes: a serial reader, and a concurrent one that may decline a
 * read. Planes are read first in rows, then as a block on a runner, with counters telling which
 * callback served the block. A separate test checks whether layouts fit a stream's size.
 */
#include "kxRawImageSource.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <gtest/gtest.h>

#include "kxSourceTestFiles.h"
#include "kxTestRowName.h"

namespace
{
// A 3 x 2 x 2 image of uint16 samples whose value is 100 z + 10 y + x,
// stored in the layout of the row, read row by row and in blocks.
struct cLayoutCase
{
  const char* mName;
  kxRawImageSource::cLayout mLayout;
  kxRawImageSource::cStored mStored;
};

// Each index keeps its own decimal digit, so a mixed-up axis or row shows in the number: x 2, y 1,
// z 1 gives 112, the largest value here.
uint64_t Value(uint64_t x, uint64_t y, uint64_t z)
{
  return 100 * z + 10 * y + x;
}

void Store(uint64_t value, kxRawImageSource::cStored stored, bool swap, uint8_t* target)
{
  uint8_t bytes[8];
  uint32_t count = 2;
  if (stored == kxRawImageSource::cStored::Float64)
  {
    const double wide = static_cast<double>(value);
    std::memcpy(bytes, &wide, 8);
    count = 8;
  }
  else if (stored == kxRawImageSource::cStored::Float16)
  {
    // Integers below 2048 are exact in float16.
    uint16_t half = 0;
    if (value != 0)
    {
      // The highest set bit gives the exponent, biased by 15, and the bits below it move up into
      // the 10-bit fraction. 112 has bit 6: 21 << 10 is 0x5400, 112 << 4 is 0x700, masked to
      // 0x300, together 0x5700. Zero is kept out because __builtin_clzll is undefined for it.
      int bit = 63 - __builtin_clzll(value);
      half = static_cast<uint16_t>(((bit + 15) << 10) | ((value << (10 - bit)) & 0x3ff));
    }
    std::memcpy(bytes, &half, 2);
  }
  else
  {
    const uint16_t narrow = static_cast<uint16_t>(value);
    std::memcpy(bytes, &narrow, 2);
  }
  if (swap)
    std::reverse(bytes, bytes + count);
  std::memcpy(target, bytes, count);
}

using kxRawImageSourceLayoutTest = testing::TestWithParam<cLayoutCase>;

TEST_P(kxRawImageSourceLayoutTest, ReadsEveryRowAsStored)
{
  const cLayoutCase& row = GetParam();
  kxImageGeometry geometry;
  geometry.mSizeX = 3;
  geometry.mSizeY = 2;
  geometry.mSizeZ = 2;
  const bool isFloat = row.mStored != kxRawImageSource::cStored::Same;
  geometry.mType = isFloat ? kxElementType::Float32 : kxElementType::UInt16;
  kxRawImageSource::cLayout layout = row.mLayout;
  layout.mStored = row.mStored;
  // The size in the stream, not of the element read: in Float64BottomUp a sample takes 8 bytes, so
  // the row stride of -3 becomes -24.
  const uint32_t bytes = kxRawImageSource::GetStoredBytes(geometry.mType, row.mStored);
  layout.mStrideX *= bytes, layout.mStrideY *= bytes, layout.mStrideZ *= bytes;
  layout.mOrigin *= bytes;
  // Ends where the layout ends, so a read past the last sample trips the check in the serial
  // reader. The 0xee filler makes bytes that hold no sample, such as the header in AfterAHeader,
  // differ from the expected values.
  std::vector<uint8_t> stream(kxRawImageSource::GetEnd(geometry, layout), 0xee);
  for (uint64_t z = 0; z < 2; ++z)
    for (uint64_t y = 0; y < 2; ++y)
      for (uint64_t x = 0; x < 3; ++x)
      {
        // Strides may be negative: the offset is worked out signed.
        const int64_t offset =
          static_cast<int64_t>(layout.mOrigin) + static_cast<int64_t>(x) * layout.mStrideX +
          static_cast<int64_t>(y) * layout.mStrideY + static_cast<int64_t>(z) * layout.mStrideZ;
        Store(Value(x, y, z), row.mStored, layout.mSwapBytes, stream.data() + offset);
      }
  // The serial reader, and a concurrent one that serves bytes below `limit`.
  std::atomic<int> serialReads{0};
  std::atomic<int> concurrentReads{0};
  // Captured by reference, so the block passes below can switch the concurrent reader on and off
  // without a new source.
  uint64_t limit = 0;
  kxRawImageSource source(
    geometry, layout,
    [&](uint64_t offset, uint64_t size, uint8_t* target) {
      ++serialReads;
      ASSERT_LE(offset + size, stream.size());
      std::memcpy(target, stream.data() + offset, size);
    },
    0,
    [&](uint64_t offset, uint64_t size, uint8_t* target) {
      // Declining comes before counting, so the counter holds served reads only.
      if (offset + size > limit)
        return false;
      ++concurrentReads;
      std::memcpy(target, stream.data() + offset, size);
      return true;
    });
  const auto expectPlane = [&](const std::vector<uint8_t>& plane, uint64_t z, const std::string& how) {
    for (uint64_t y = 0; y < 2; ++y)
      for (uint64_t x = 0; x < 3; ++x)
      {
        double got;
        if (isFloat)
        {
          float value;
          std::memcpy(&value, plane.data() + (y * 3 + x) * 4, 4);
          got = value;
        }
        else
        {
          uint16_t value;
          std::memcpy(&value, plane.data() + (y * 3 + x) * 2, 2);
          got = value;
        }
        EXPECT_EQ(got, Value(x, y, z)) << how << " x " << x << " y " << y << " z " << z;
      }
  };
  for (uint64_t rowsPerRead : {1, 2})
    for (uint64_t z = 0; z < 2; ++z)
      expectPlane(kxReadTestPlane(source, 0, 0, z, rowsPerRead), z, "rows");
  // A block of one-row reads on a runner: all through the concurrent
  // reader where it serves them, else all through the serial one.
  const uint32_t elementBytes = kxGetElementSize(geometry.mType);
  for (const bool served : {false, true})
  {
    limit = served ? stream.size() : 0;
    serialReads = 0;
    concurrentReads = 0;
    std::vector<std::vector<uint8_t>> planes(2, std::vector<uint8_t>(6 * elementBytes));
    // Each read writes its own slice of a plane, so reads running at once share no target bytes:
    // with 4-byte elements row 1 starts at byte 12.
    std::vector<kxImageSource::cRowRead> reads;
    for (uint64_t z = 0; z < 2; ++z)
      for (uint64_t y = 0; y < 2; ++y)
        reads.push_back({0, 0, z, y, 1, planes[z].data() + y * 3 * elementBytes});
    source.ReadBlock(reads, kxRunOnTestThreads);
    for (uint64_t z = 0; z < 2; ++z)
      expectPlane(planes[z], z, served ? "block on the runner" : "block in turn");
    // One call for each of the 2 x 2 rows, even in PermutedAxes, where a row's samples lie two
    // apart.
    EXPECT_EQ(serialReads, served ? 0 : 4);
    EXPECT_EQ(concurrentReads > 0, served);
  }
}

using S = kxRawImageSource::cStored;
// Strides and origin in samples; the test scales them to bytes.
INSTANTIATE_TEST_SUITE_P(
  Layouts, kxRawImageSourceLayoutTest,
  testing::Values(cLayoutCase{"RowsInOrder", {0, 1, 3, 6, 0, 0, S::Same, false}, S::Same},
                  cLayoutCase{"BottomUp", {3, 1, -3, 6, 0, 0, S::Same, false}, S::Same},
                  cLayoutCase{"BottomUpSwapped", {3, 1, -3, 6, 0, 0, S::Same, true}, S::Same},
                  // Columns along z, rows along x, sections along y.
                  cLayoutCase{"PermutedAxes", {0, 2, 6, 1, 0, 0, S::Same, false}, S::Same},
                  cLayoutCase{"AfterAHeader", {5, 1, 3, 6, 0, 0, S::Same, true}, S::Same},
                  cLayoutCase{"Float16Swapped", {0, 1, 3, 6, 0, 0, S::Same, true}, S::Float16},
                  cLayoutCase{"Float64BottomUp", {3, 1, -3, 6, 0, 0, S::Same, false}, S::Float64}),
  kxTestRowName());

TEST(kxRawImageSourceTest, RefusesDataBeyondTheStream)
{
  kxImageGeometry geometry;
  geometry.mSizeX = 4;
  geometry.mSizeY = 4;
  kxRawImageSource::cLayout layout{10, 1, 4, 0, 0, 0, kxRawImageSource::cStored::Same, false};
  EXPECT_NO_THROW(kxRawImageSource::CheckFits(geometry, layout, 26));
  EXPECT_THROW(kxRawImageSource::CheckFits(geometry, layout, 25), std::runtime_error);
  // The fourth row would start at 10 - 3 * 4 = -2, before the stream, which no size can make up
  // for.
  layout.mStrideY = -4;
  EXPECT_THROW(kxRawImageSource::CheckFits(geometry, layout, 1000), std::runtime_error);
  // Three such strides come to about 1.38e19, past INT64_MAX but below UINT64_MAX, so comparing an
  // unsigned end with the size would not refuse it.
  layout.mStrideY = INT64_MAX / 2;
  EXPECT_THROW(kxRawImageSource::CheckFits(geometry, layout, UINT64_MAX), std::runtime_error);
}
} // namespace
