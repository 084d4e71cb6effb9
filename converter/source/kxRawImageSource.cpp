#include "kxRawImageSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "kxRawFile.h"

namespace
{
float HalfToFloat(uint16_t half)
{
  const uint32_t sign = (half >> 15) & 1;
  const uint32_t exponent = (half >> 10) & 0x1f;
  const uint32_t mantissa = half & 0x3ff;
  float value;
  if (exponent == 0)
    value = std::ldexp(static_cast<float>(mantissa), -24);
  else if (exponent == 31)
    value = mantissa ? std::nanf("") : INFINITY;
  else
    value = std::ldexp(static_cast<float>(mantissa | 0x400), static_cast<int>(exponent) - 25);
  return sign ? -value : value;
}

void ReverseBytes(uint8_t* bytes, uint32_t count)
{
  std::reverse(bytes, bytes + count);
}

// `count` samples from `source` (`stride` bytes apart) into `target`.
void ConvertRun(const uint8_t* source, int64_t stride, uint64_t count, kxRawImageSource::cStored stored,
                bool swap, uint32_t storedBytes, uint8_t* target)
{
  uint8_t sample[8];
  for (uint64_t i = 0; i < count; ++i, source += stride)
  {
    std::memcpy(sample, source, storedBytes);
    if (swap)
      ReverseBytes(sample, storedBytes);
    if (stored == kxRawImageSource::cStored::Float16)
    {
      uint16_t half;
      std::memcpy(&half, sample, 2);
      const float value = HalfToFloat(half);
      std::memcpy(target + i * 4, &value, 4);
    }
    else if (stored == kxRawImageSource::cStored::Float64)
    {
      double wide;
      std::memcpy(&wide, sample, 8);
      const float value = static_cast<float>(wide);
      std::memcpy(target + i * 4, &value, 4);
    }
    else
      std::memcpy(target + i * storedBytes, sample, storedBytes);
  }
}

uint64_t Magnitude(int64_t value)
{
  return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}
} // namespace

kxRawImageSource::kxRawImageSource(kxImageGeometry geometry, const cLayout& layout, cReader reader,
                                   uint64_t readerBytes)
  : mGeometry(std::move(geometry)), mLayout(layout), mReader(std::move(reader)),
    mReaderBytes(readerBytes), mStoredBytes(GetStoredBytes(mGeometry.mType, layout.mStored)),
    mElementBytes(kxGetElementSize(mGeometry.mType))
{
  GetEnd(mGeometry, mLayout);
}

const kxImageGeometry& kxRawImageSource::GetGeometry() const
{
  return mGeometry;
}

uint32_t kxRawImageSource::GetStoredBytes(kxElementType type, cStored stored)
{
  return stored == cStored::Float16 ? 2 : stored == cStored::Float64 ? 8 : kxGetElementSize(type);
}

uint64_t kxRawImageSource::GetEnd(const kxImageGeometry& geometry, const cLayout& layout)
{
  const uint64_t sizes[5] = {geometry.mSizeX, geometry.mSizeY, geometry.mSizeZ, geometry.mSizeC,
                             geometry.mSizeT};
  const int64_t strides[5] = {layout.mStrideX, layout.mStrideY, layout.mStrideZ, layout.mStrideC,
                              layout.mStrideT};
  // Sizes and strides come from untrusted headers: the sums are formed wide.
  unsigned __int128 low = layout.mOrigin;
  unsigned __int128 high = layout.mOrigin;
  for (int axis = 0; axis < 5; ++axis)
  {
    if (sizes[axis] == 0 || sizes[axis] > (1ull << 40))
      throw std::runtime_error("image size " + std::to_string(sizes[axis]) + " out of range");
    const unsigned __int128 reach =
      static_cast<unsigned __int128>(sizes[axis] - 1) * Magnitude(strides[axis]);
    if (strides[axis] < 0)
    {
      if (reach > low)
        throw std::runtime_error("image data would start before the file");
      low -= reach;
    }
    else
      high += reach;
  }
  high += GetStoredBytes(geometry.mType, layout.mStored);
  if (high > UINT64_MAX / 2)
    throw std::runtime_error("image data out of range");
  return static_cast<uint64_t>(high);
}

void kxRawImageSource::CheckFits(const kxImageGeometry& geometry, const cLayout& layout,
                                 uint64_t streamBytes)
{
  const uint64_t end = GetEnd(geometry, layout);
  if (end > streamBytes)
    throw std::runtime_error("the data ends early: the image needs " + std::to_string(end) +
                             " bytes, there are " + std::to_string(streamBytes));
}

std::unique_ptr<kxImageSource> kxRawImageSource::OpenFile(const std::string& path, int64_t imageIndex,
                                                          cDescribed described,
                                                          const kxWarningCallback& warn)
{
  auto file = std::make_shared<kxRawFile>(path);
  CheckFits(described.mDescription.mGeometry, described.mLayout, file->GetSize());
  return Open(
    path, imageIndex, std::move(described), warn,
    [file](uint64_t offset, uint64_t size, uint8_t* target) { file->Read(offset, target, size); }, 0);
}

std::unique_ptr<kxImageSource> kxRawImageSource::Open(const std::string& input, int64_t imageIndex,
                                                      cDescribed described, const kxWarningCallback& warn,
                                                      cReader reader, uint64_t readerBytes)
{
  if (imageIndex != 0)
    throw std::runtime_error(input + " has no image " + std::to_string(imageIndex));
  if (warn)
    for (const std::string& warning : described.mDescription.mWarnings)
      warn(warning);
  return std::make_unique<kxRawImageSource>(std::move(described.mDescription.mGeometry),
                                            described.mLayout, std::move(reader), readerBytes);
}

bool kxRawImageSource::IsDirect() const
{
  return mLayout.mStored == cStored::Same && mLayout.mStrideX == static_cast<int64_t>(mStoredBytes) &&
         Magnitude(mLayout.mStrideY) == mGeometry.mSizeX * mStoredBytes;
}

void kxRawImageSource::GetSpan(uint64_t base, uint64_t firstRow, uint64_t rowCount, uint64_t& start,
                               uint64_t& bytes) const
{
  int64_t low = 0;
  int64_t high = 0;
  const int64_t rowReach[2] = {static_cast<int64_t>(firstRow) * mLayout.mStrideY,
                               static_cast<int64_t>(firstRow + rowCount - 1) * mLayout.mStrideY};
  const int64_t columnReach = static_cast<int64_t>(mGeometry.mSizeX - 1) * mLayout.mStrideX;
  low = std::min(rowReach[0], rowReach[1]) + std::min<int64_t>(0, columnReach);
  high = std::max(rowReach[0], rowReach[1]) + std::max<int64_t>(0, columnReach);
  start = base + low;
  bytes = static_cast<uint64_t>(high - low) + mStoredBytes;
}

void kxRawImageSource::DoReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow,
                                  uint64_t rowCount, void* target)
{
  // GetEnd checked in the constructor that every sample lies in range.
  const uint64_t base = mLayout.mOrigin + static_cast<int64_t>(t) * mLayout.mStrideT +
                        static_cast<int64_t>(c) * mLayout.mStrideC +
                        static_cast<int64_t>(z) * mLayout.mStrideZ;
  uint64_t start;
  uint64_t bytes;
  GetSpan(base, firstRow, rowCount, start, bytes);
  auto* out = static_cast<uint8_t*>(target);
  const uint64_t rowBytes = mGeometry.mSizeX * mElementBytes;
  if (IsDirect())
  {
    mReader(start, bytes, out);
    // Rows stored bottom up arrive last row first.
    if (mLayout.mStrideY < 0)
      for (uint64_t row = 0; row < rowCount / 2; ++row)
        std::swap_ranges(out + row * rowBytes, out + (row + 1) * rowBytes,
                         out + (rowCount - 1 - row) * rowBytes);
    if (mLayout.mSwapBytes && mStoredBytes > 1)
      for (uint64_t i = 0; i < bytes; i += mStoredBytes)
        ReverseBytes(out + i, mStoredBytes);
    return;
  }
  mBuffer.resize(bytes);
  mReader(start, bytes, mBuffer.data());
  for (uint64_t row = 0; row < rowCount; ++row)
  {
    const uint64_t first = base + static_cast<int64_t>(firstRow + row) * mLayout.mStrideY;
    ConvertRun(mBuffer.data() + (first - start), mLayout.mStrideX, mGeometry.mSizeX, mLayout.mStored,
               mLayout.mSwapBytes, mStoredBytes, out + row * rowBytes);
  }
}

uint64_t kxRawImageSource::GetReadMemoryBound(uint64_t rowsPerRead) const
{
  if (IsDirect())
    return mReaderBytes;
  const uint64_t rows = std::max<uint64_t>(1, std::min(rowsPerRead, mGeometry.mSizeY));
  return mReaderBytes + Magnitude(mLayout.mStrideX) * (mGeometry.mSizeX - 1) +
         Magnitude(mLayout.mStrideY) * (rows - 1) + mStoredBytes;
}
