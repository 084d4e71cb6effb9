#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Writes small TIFFs with libtiff for the reader tests. Sample values come
// from a function of (x, y, page, sample) so any read-back can be checked.
struct kxTestTiffWriter
{
  uint32_t mWidth = 7;
  uint32_t mHeight = 5;
  uint32_t mPages = 1;
  uint16_t mSamples = 1;
  uint16_t mBits = 8;
  uint16_t mSampleFormat = 1;
  bool mSeparate = false;
  // 0: strips of mRowsPerStrip rows.
  uint32_t mTile = 0;
  uint32_t mRowsPerStrip = 2;
  // Each plane's strips written last first, so that none follows on from
  // the one before it in the file.
  bool mStripsBackwards = false;
  uint16_t mCompression = 1;
  // 2: horizontal differencing, 3: floating point (deflate and LZW only).
  uint16_t mPredictor = 1;
  // Three-sample JPEG pages stored as YCbCr (lossy).
  bool mYCbCr = false;
  bool mBigTiff = false;
  // Motorola byte order instead of the machine's.
  bool mBigEndian = false;
  std::string mDescription;
  // Pixels per centimetre, 0 for none.
  double mResolutionPerCm = 0;

  using cValue = std::function<double(uint32_t x, uint32_t y, uint32_t page, uint32_t sample)>;
  cValue mValue = [](uint32_t x, uint32_t y, uint32_t page, uint32_t sample) {
    return static_cast<double>((x + 3 * y + 11 * page + 5 * sample) % 97);
  };

  // Throws std::runtime_error when libtiff refuses.
  void Write(const std::string& path) const;

  // Points the next-page offset of page `page` (from 0) of the classic
  // little-endian TIFF at `path` to `next`: the page chain breaks there.
  static void BreakChainAfter(const std::string& path, uint32_t page, uint32_t next);

  // An ImageJ stack as written beyond 4 GiB: one 4 x 3 page whose
  // description counts three images, the other planes stored raw after
  // page 0's strip. Sample i of plane p holds 100 * p + i, as UInt16 or as
  // half float.
  static std::string MakeImageJRawStack(uint32_t planesStored, bool halfFloat);
};
