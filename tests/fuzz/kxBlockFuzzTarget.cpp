// libFuzzer target: one compressed TIFF strip decoded by the writer's
// workers' decoder must come out as libtiff decodes it. The first bytes pick
// the strip's layout (compression, predictor, bits, sample format, samples,
// byte order, width, rows); the rest is the stored strip. Whenever the
// decoder says it decoded, libtiff must decode the same strip to the same
// bytes; the decoder may refuse what libtiff reads.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <tiffio.h>

#include "kxTiffBlockDecoder.h"

namespace
{
// A classic TIFF of one strip, in memory, in the byte order asked for.
class cMemoryTiff
{
public:
  cMemoryTiff(const kxTiffBlockDecoder::cLayout& layout, const uint8_t* strip, size_t size)
  {
    const bool big = layout.mSwapped;
    Put(big ? "MM" : "II", 2);
    Put16(42);
    Put32(8);
    struct cEntry
    {
      uint16_t mTag;
      uint16_t mType;
      uint32_t mValue;
    };
    const uint32_t stripOffset = 8 + 2 + 11 * 12 + 4;
    const cEntry entries[] = {
      {TIFFTAG_IMAGEWIDTH, 4, layout.mWidth},
      {TIFFTAG_IMAGELENGTH, 4, layout.mRows},
      {TIFFTAG_BITSPERSAMPLE, 3, layout.mBits},
      {TIFFTAG_COMPRESSION, 3, layout.mCompression},
      {TIFFTAG_PHOTOMETRIC, 3, PHOTOMETRIC_MINISBLACK},
      {TIFFTAG_STRIPOFFSETS, 4, stripOffset},
      {TIFFTAG_SAMPLESPERPIXEL, 3, layout.mSamples},
      {TIFFTAG_ROWSPERSTRIP, 4, layout.mRows},
      {TIFFTAG_STRIPBYTECOUNTS, 4, static_cast<uint32_t>(size)},
      {TIFFTAG_PREDICTOR, 3, layout.mPredictor},
      {TIFFTAG_SAMPLEFORMAT, 3, layout.mFormat},
    };
    Put16(11);
    for (const cEntry& entry : entries)
    {
      Put16(entry.mTag);
      Put16(entry.mType);
      Put32(1);
      if (entry.mType == 3)
      {
        Put16(static_cast<uint16_t>(entry.mValue));
        Put16(0);
      }
      else
        Put32(entry.mValue);
    }
    Put32(0);
    mBytes.insert(mBytes.end(), strip, strip + size);
  }

  TIFF* Open()
  {
    return TIFFClientOpen("strip", "rm", this, Read, Write, Seek, Close, Size, nullptr, nullptr);
  }

private:
  void Put(const char* text, size_t size) { mBytes.insert(mBytes.end(), text, text + size); }
  void Put16(uint16_t value)
  {
    uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    if (mBytes[0] == 'M')
      std::swap(bytes[0], bytes[1]);
    mBytes.insert(mBytes.end(), bytes, bytes + 2);
  }
  void Put32(uint32_t value)
  {
    const bool big = mBytes[0] == 'M';
    Put16(static_cast<uint16_t>(big ? value >> 16 : value));
    Put16(static_cast<uint16_t>(big ? value : value >> 16));
  }

  static tmsize_t Read(thandle_t handle, void* target, tmsize_t size)
  {
    auto* self = static_cast<cMemoryTiff*>(handle);
    const size_t left = self->mBytes.size() - std::min(self->mAt, self->mBytes.size());
    const size_t count = std::min(left, static_cast<size_t>(size));
    std::memcpy(target, self->mBytes.data() + self->mAt, count);
    self->mAt += count;
    return static_cast<tmsize_t>(count);
  }
  static tmsize_t Write(thandle_t, void*, tmsize_t) { return -1; }
  static toff_t Seek(thandle_t handle, toff_t offset, int whence)
  {
    auto* self = static_cast<cMemoryTiff*>(handle);
    const size_t base = whence == SEEK_CUR ? self->mAt : whence == SEEK_END ? self->mBytes.size() : 0;
    self->mAt = base + offset;
    return self->mAt;
  }
  static int Close(thandle_t) { return 0; }
  static toff_t Size(thandle_t handle) { return static_cast<cMemoryTiff*>(handle)->mBytes.size(); }

  std::vector<uint8_t> mBytes;
  size_t mAt = 0;
};

void Quiet(const char*, const char*, va_list)
{
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 6)
    return 0;
  TIFFSetErrorHandler(Quiet);
  TIFFSetWarningHandler(Quiet);
  static const uint16_t kCompressions[] = {COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE,
                                           COMPRESSION_DEFLATE};
  static const uint16_t kBits[] = {1, 4, 8, 16, 32, 64};
  kxTiffBlockDecoder::cLayout layout;
  layout.mCompression = kCompressions[data[0] % 3];
  layout.mPredictor = static_cast<uint16_t>(1 + data[1] % 3);
  layout.mBits = kBits[data[2] % 6];
  layout.mFormat = static_cast<uint16_t>(1 + (data[2] / 6) % 3);
  layout.mSamples = static_cast<uint16_t>(1 + data[3] % 4);
  layout.mSwapped = (data[3] & 0x80) != 0;
  layout.mWidth = 1 + data[4] % 64;
  // Up to 128 rows: blocks past a few kilobytes take the decoders' fast roads.
  layout.mRows = 1 + data[5] % 128;
  if (!kxTiffBlockDecoder::CanDecode(layout))
    return 0;
  const uint8_t* strip = data + 6;
  const size_t stripSize = size - 6;
  std::vector<uint8_t> ours(layout.GetBytes());
  if (stripSize == 0 || !kxTiffBlockDecoder::Decode(layout, strip, stripSize, ours.data()))
    return 0;
  cMemoryTiff file(layout, strip, stripSize);
  TIFF* tiff = file.Open();
  if (!tiff)
    std::abort();
  std::vector<uint8_t> theirs(ours.size());
  const tmsize_t decoded =
    TIFFReadEncodedStrip(tiff, 0, theirs.data(), static_cast<tmsize_t>(theirs.size()));
  TIFFClose(tiff);
  if (decoded != static_cast<tmsize_t>(ours.size()) || ours != theirs)
    std::abort();
  return 0;
}
