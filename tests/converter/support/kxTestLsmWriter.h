#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes small LSM files byte by byte for the reader tests: a classic TIFF
// whose first page holds a CZ_LSMINFO record, one page per (z, t) with the
// channels as separate sample planes, each followed by a thumbnail page.
// Page data may be spread over gigabytes (a sparse file) so that its 32-bit
// strip offsets wrap.
struct kxTestLsmWriter
{
  uint32_t mWidth = 5;
  uint32_t mHeight = 4;
  uint32_t mSizeZ = 1;
  uint32_t mChannels = 1;
  uint32_t mSizeT = 1;
  // 8 or 16.
  uint16_t mBits = 16;
  // Metres, as the record stores them.
  double mVoxelX = 0.25e-6;
  double mVoxelY = 0.5e-6;
  double mVoxelZ = 2e-6;
  double mTimeInterval = 0;
  std::vector<double> mTimeStamps;
  // One entry per channel, or none for a record without the block.
  std::vector<std::string> mNames;
  // R in the lowest byte, as stored.
  std::vector<uint32_t> mColors;
  // Bytes from one page's data to the next one's; 0 packs them.
  uint64_t mPageStride = 0;
  // Pages written; 0 writes all mSizeZ * mSizeT.
  uint32_t mPagesWritten = 0;

  // The sample of channel `c` at (x, y) of plane `plane` (z + Z * t).
  uint32_t GetValue(uint32_t x, uint32_t y, uint32_t plane, uint32_t c) const;
  // Throws std::runtime_error when the file cannot be written.
  void Write(const std::string& path) const;
};
