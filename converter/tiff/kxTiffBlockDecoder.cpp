#include "kxTiffBlockDecoder.h"

#include <cstring>
#include <vector>

#include <tiffio.h>

#include "kxBlockDecoder.h"
#include "kxSampleBytes.h"

namespace
{
// Horizontal differencing: each sample was stored as its difference to the
// same sample of the pixel before.
template <typename T>
void AddUp(uint8_t* row, uint64_t elements, uint64_t stride)
{
  if (stride == 1 && elements > 0)
  {
    // One sample per pixel: the running sum stays in a register instead of
    // being read back from the element just stored, several times faster.
    T sum;
    std::memcpy(&sum, row, sizeof(T));
    for (uint64_t i = 1; i < elements; ++i)
    {
      T value;
      std::memcpy(&value, row + i * sizeof(T), sizeof(T));
      sum = static_cast<T>(sum + value);
      std::memcpy(row + i * sizeof(T), &sum, sizeof(T));
    }
    return;
  }
  for (uint64_t i = stride; i < elements; ++i)
  {
    T before;
    T value;
    std::memcpy(&before, row + (i - stride) * sizeof(T), sizeof(T));
    std::memcpy(&value, row + i * sizeof(T), sizeof(T));
    value = static_cast<T>(value + before);
    std::memcpy(row + i * sizeof(T), &value, sizeof(T));
  }
}

// Floating-point differencing: the row's bytes were differenced with a
// stride of the samples per pixel after the elements were split into byte
// planes, most significant first.
void UndoFloatingPoint(uint8_t* row, uint64_t rowBytes, uint32_t bytesPerElement, uint64_t stride,
                       std::vector<uint8_t>& planes)
{
  for (uint64_t i = stride; i < rowBytes; ++i)
    row[i] = static_cast<uint8_t>(row[i] + row[i - stride]);
  planes.assign(row, row + rowBytes);
  const uint64_t elements = rowBytes / bytesPerElement;
  for (uint64_t e = 0; e < elements; ++e)
    for (uint32_t byte = 0; byte < bytesPerElement; ++byte)
      row[e * bytesPerElement + byte] = planes[(bytesPerElement - 1 - byte) * elements + e];
}
} // namespace

uint64_t kxTiffBlockDecoder::cLayout::GetRowBytes() const
{
  return (static_cast<uint64_t>(mWidth) * mSamples * mBits + 7) / 8;
}

bool kxTiffBlockDecoder::CanDecode(const cLayout& layout)
{
  if (layout.mCompression != COMPRESSION_ADOBE_DEFLATE && layout.mCompression != COMPRESSION_DEFLATE &&
      layout.mCompression != COMPRESSION_LZW)
    return false;
  const bool whole = layout.mBits == 8 || layout.mBits == 16 || layout.mBits == 32 || layout.mBits == 64;
  switch (layout.mPredictor)
  {
  case PREDICTOR_NONE:
    return whole || (layout.mBits < 8 && !layout.mSwapped);
  case PREDICTOR_HORIZONTAL:
    return whole;
  case PREDICTOR_FLOATINGPOINT:
    return layout.mFormat == SAMPLEFORMAT_IEEEFP && layout.mBits != 8 && whole;
  default:
    return false;
  }
}

bool kxTiffBlockDecoder::Decode(const cLayout& layout, const uint8_t* data, std::size_t size,
                                uint8_t* target)
{
  const uint64_t bytes = layout.GetBytes();
  const bool decoded = layout.mCompression == COMPRESSION_LZW
                         ? kxBlockDecoder::DecodeTiffLzw(data, size, target, bytes)
                         : kxBlockDecoder::DecodeZlib(data, size, target, bytes);
  if (!decoded)
    return false;
  const uint64_t rowBytes = layout.GetRowBytes();
  if (layout.mPredictor == PREDICTOR_FLOATINGPOINT)
  {
    // Byte planes come out in the machine's order whatever the file's.
    std::vector<uint8_t> planes;
    for (uint32_t row = 0; row < layout.mRows; ++row)
      UndoFloatingPoint(target + row * rowBytes, rowBytes, layout.mBits / 8u, layout.mSamples, planes);
    return true;
  }
  if (layout.mSwapped && (layout.mBits == 16 || layout.mBits == 32 || layout.mBits == 64))
    kxReverseSampleBytes(target, bytes, layout.mBits / 8u);
  if (layout.mPredictor == PREDICTOR_HORIZONTAL)
  {
    const uint64_t elements = rowBytes / (layout.mBits / 8u);
    for (uint32_t row = 0; row < layout.mRows; ++row)
    {
      uint8_t* start = target + row * rowBytes;
      if (layout.mBits == 8)
        AddUp<uint8_t>(start, elements, layout.mSamples);
      else if (layout.mBits == 16)
        AddUp<uint16_t>(start, elements, layout.mSamples);
      else if (layout.mBits == 32)
        AddUp<uint32_t>(start, elements, layout.mSamples);
      else
        AddUp<uint64_t>(start, elements, layout.mSamples);
    }
  }
  return true;
}
