#pragma once

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "kxImageSource.h"

// An image made up on the fly: every voxel is a known function of its
// position, so a reader can check any voxel of any level. `mOnBand` runs
// before each band is handed out (to fail, stall or signal mid-read); with
// `mReadsOnRunner` a block's bands are read as tasks of the writer's
// runner, so on its workers too.
class kxSyntheticImageSource : public kxImageSource
{
public:
  explicit kxSyntheticImageSource(const kxImageGeometry& geometry) : mGeometry(geometry) {}

  const kxImageGeometry& GetGeometry() const override { return mGeometry; }

  // The value at a voxel, as double; exact for every element type.
  static double GetValue(kxElementType type, uint64_t t, uint64_t c, uint64_t z, uint64_t y, uint64_t x)
  {
    const int64_t mix = static_cast<int64_t>(x * 7 + y * 13 + z * 31 + c * 101 + t * 211);
    switch (type)
    {
    case kxElementType::UInt8:
      return static_cast<double>(mix % 256);
    case kxElementType::Int8:
      return static_cast<double>(mix % 256 - 128);
    case kxElementType::UInt16:
      return static_cast<double>(mix * 37 % 65536);
    case kxElementType::Int16:
      return static_cast<double>(mix * 37 % 65536 - 32768);
    case kxElementType::UInt32:
      return static_cast<double>(static_cast<uint64_t>(mix) * 2654435761u % 4294967296u);
    case kxElementType::Int32:
      return static_cast<double>(
        static_cast<int64_t>(static_cast<uint64_t>(mix) * 2654435761u % 4294967296u) - 2147483648LL);
    case kxElementType::Float32:
      return static_cast<double>(static_cast<float>(static_cast<double>(mix) * 0.25 - 1000.5));
    }
    return 0;
  }

  void DoReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow, uint64_t rowCount,
                  void* target) override
  {
    const uint64_t band = mBandsRead++;
    if (mOnBand)
      mOnBand(band);
    auto* bytes = static_cast<uint8_t*>(target);
    const uint32_t size = kxGetElementSize(mGeometry.mType);
    for (uint64_t y = firstRow; y < firstRow + rowCount; ++y)
    {
      for (uint64_t x = 0; x < mGeometry.mSizeX; ++x)
      {
        Store(GetValue(mGeometry.mType, t, c, z, y, x), bytes);
        bytes += size;
      }
    }
  }

  void DoReadBlock(const std::vector<cRowRead>& reads, const cRunner& run) override
  {
    if (!mReadsOnRunner)
      return kxImageSource::DoReadBlock(reads, run);
    run(reads.size(), [&](std::size_t index) {
      const cRowRead& read = reads[index];
      DoReadRows(read.mT, read.mC, read.mZ, read.mFirstRow, read.mRowCount, read.mTarget);
    });
  }

  cDecodeCounts GetDecodeCounts() const override { return mDecodeCounts; }

  std::function<void(uint64_t bandIndex)> mOnBand;
  std::atomic<uint64_t> mBandsRead{0};
  bool mReadsOnRunner = false;
  // What the source says it decoded, and where.
  cDecodeCounts mDecodeCounts;

private:
  void Store(double value, uint8_t* target) const
  {
    switch (mGeometry.mType)
    {
    case kxElementType::UInt8:
      return Put<uint8_t>(value, target);
    case kxElementType::Int8:
      return Put<int8_t>(value, target);
    case kxElementType::UInt16:
      return Put<uint16_t>(value, target);
    case kxElementType::Int16:
      return Put<int16_t>(value, target);
    case kxElementType::UInt32:
      return Put<uint32_t>(value, target);
    case kxElementType::Int32:
      return Put<int32_t>(value, target);
    case kxElementType::Float32:
      return Put<float>(value, target);
    }
  }

  template <typename T>
  static void Put(double value, uint8_t* target)
  {
    const T typed = static_cast<T>(value);
    std::memcpy(target, &typed, sizeof typed);
  }

  kxImageGeometry mGeometry;
};

inline kxImageGeometry kxMakeSyntheticGeometry(uint64_t x, uint64_t y, uint64_t z, uint64_t c, uint64_t t,
                                               kxElementType type)
{
  kxImageGeometry geometry;
  geometry.mSizeX = x;
  geometry.mSizeY = y;
  geometry.mSizeZ = z;
  geometry.mSizeC = c;
  geometry.mSizeT = t;
  geometry.mType = type;
  geometry.mChannels.resize(c);
  geometry.mFormat = "TIFF";
  return geometry;
}
