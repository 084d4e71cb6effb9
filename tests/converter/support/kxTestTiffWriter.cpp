/*
 * Produces TIFF files in two ways. Write goes through libtiff page by page: it sets the tags, has
 * Pack compute each tile or strip from mValue, with Store converting samples of 8 bits or more,
 * and closes the page's directory. The static helpers work on raw bytes instead: BreakChainAfter
 * patches a finished file, and MakeImageJRawStack lays out header, directory, description and
 * planes by hand.
 */
#include "kxTestTiffWriter.h"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <tiffio.h>

namespace
{
// Writes one sample in the machine's byte order; libtiff swaps it later for a big-endian file.
// Integers go through int64_t because converting a negative double straight to an unsigned type is
// undefined; this way -1 becomes 0xFF in 8 bits.
void Store(uint8_t* target, uint16_t bits, uint16_t format, double value)
{
  if (format == SAMPLEFORMAT_IEEEFP && bits == 32)
  {
    float v = static_cast<float>(value);
    std::memcpy(target, &v, 4);
  }
  else if (format == SAMPLEFORMAT_IEEEFP && bits == 64)
    std::memcpy(target, &value, 8);
  else if (bits == 8)
    *target = static_cast<uint8_t>(static_cast<int64_t>(value));
  else if (bits == 16)
  {
    uint16_t v = static_cast<uint16_t>(static_cast<int64_t>(value));
    std::memcpy(target, &v, 2);
  }
  else
  {
    uint32_t v = static_cast<uint32_t>(static_cast<int64_t>(value));
    std::memcpy(target, &v, 4);
  }
}

// One plane region (all samples when contiguous, one otherwise) in TIFF's
// row-major form: rows padded to whole bytes, packed bits MSB first.
std::vector<uint8_t> Pack(const kxTestTiffWriter& writer, uint32_t page, int sample, uint32_t x0,
                          uint32_t y0, uint32_t width, uint32_t height)
{
  uint32_t samples = sample < 0 ? writer.mSamples : 1;
  // Rounds up to whole bytes: 7 pixels of one 4-bit sample are 28 bits, (28 + 7) / 8 = 4 bytes.
  uint64_t rowBytes = (static_cast<uint64_t>(width) * samples * writer.mBits + 7) / 8;
  std::vector<uint8_t> data(rowBytes * height, 0);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (uint32_t s = 0; s < samples; ++s)
      {
        uint32_t realSample = sample < 0 ? s : static_cast<uint32_t>(sample);
        double value = 0;
        // Tiles at the right and bottom edges reach beyond the image. Samples there stay 0, and
        // mValue is not asked for them.
        if (x0 + x < writer.mWidth && y0 + y < writer.mHeight)
          value = writer.mValue(x0 + x, y0 + y, page, realSample);
        uint64_t index = static_cast<uint64_t>(x) * samples + s;
        if (writer.mBits < 8)
        {
          // Holds for 1, 2 and 4 bits, where no sample crosses a byte boundary. With 4 bits,
          // sample 0 is shifted by 4 into the high half of byte 0 and sample 1 by 8 - 4 - 4 = 0
          // into the low half.
          uint64_t bit = index * writer.mBits;
          uint32_t mask = (1u << writer.mBits) - 1;
          data[y * rowBytes + bit / 8] |=
            static_cast<uint8_t>((static_cast<uint32_t>(value) & mask) << (8 - writer.mBits - bit % 8));
        }
        else
          Store(data.data() + y * rowBytes + index * (writer.mBits / 8), writer.mBits,
                writer.mSampleFormat, value);
      }
  return data;
}
// Half float bits of a whole number below 2048.
uint16_t HalfOf(uint16_t value)
{
  // Zero has no leading one bit, so the steps below cannot encode it.
  if (value == 0)
    return 0;
  int exponent = 0;
  while ((value >> (exponent + 1)) != 0)
    ++exponent;
  // The mask drops the leading one, which the format implies. For 5 the exponent is 2: 17 << 10 is
  // 0x4400, 5 << 8 masked is 0x100, together 0x4500. From 2048 on, the shift by 10 - exponent
  // would be negative.
  return static_cast<uint16_t>(((exponent + 15) << 10) | ((value << (10 - exponent)) & 0x3FF));
}
} // namespace

void kxTestTiffWriter::Write(const std::string& path) const
{
  // "8" selects BigTIFF and "b" big-endian; without "b" libtiff uses the machine's order.
  std::string mode = std::string("w") + (mBigTiff ? "8" : "") + (mBigEndian ? "b" : "");
  TIFF* tiff = TIFFOpen(path.c_str(), mode.c_str());
  if (!tiff)
    throw std::runtime_error("cannot create " + path);
  for (uint32_t page = 0; page < mPages; ++page)
  {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, mWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, mHeight);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, mSamples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, mBits);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, mSampleFormat);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, mSamples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, mSeparate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, mCompression);
    // The predictor tag belongs to the codec, so it is set after the compression, and only when a
    // predictor is wanted, as other codecs do not know it.
    if (mPredictor != 1)
      TIFFSetField(tiff, TIFFTAG_PREDICTOR, mPredictor);
    if (mYCbCr)
    {
      // Replaces the photometric value set above. In this colour mode libtiff takes RGB samples
      // and converts them itself, so Pack needs no special case.
      TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
      TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 95);
      TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (mResolutionPerCm > 0)
    {
      TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(mResolutionPerCm));
      TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(mResolutionPerCm));
      TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
    }
    if (page == 0 && !mDescription.empty())
      TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, mDescription.c_str());
    int planes = mSeparate ? mSamples : 1;
    if (mTile)
    {
      TIFFSetField(tiff, TIFFTAG_TILEWIDTH, mTile);
      TIFFSetField(tiff, TIFFTAG_TILELENGTH, mTile);
      for (int plane = 0; plane < planes; ++plane)
        for (uint32_t y = 0; y < mHeight; y += mTile)
          for (uint32_t x = 0; x < mWidth; x += mTile)
          {
            // A tile is passed at its full size even at the image's edge; -1 asks Pack for all
            // samples interleaved.
            std::vector<uint8_t> data = Pack(*this, page, mSeparate ? plane : -1, x, y, mTile, mTile);
            ttile_t tile = TIFFComputeTile(tiff, x, y, 0, static_cast<uint16_t>(plane));
            if (TIFFWriteEncodedTile(tiff, tile, data.data(), static_cast<tmsize_t>(data.size())) < 0)
              throw std::runtime_error("cannot write a tile");
          }
    }
    else
    {
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, mRowsPerStrip);
      // Rounds up so that a short last strip counts: 5 rows in strips of 2 give 3 strips.
      // mRowsPerStrip must not be 0.
      uint32_t stripsPerPlane = (mHeight + mRowsPerStrip - 1) / mRowsPerStrip;
      for (int plane = 0; plane < planes; ++plane)
        for (uint32_t k = 0; k < stripsPerPlane; ++k)
        {
          // Only the order of writing changes; each strip keeps its index and rows. Three strips
          // are written as 2, 1, 0.
          uint32_t strip = mStripsBackwards ? stripsPerPlane - 1 - k : k;
          uint32_t y = strip * mRowsPerStrip;
          // The last strip may be shorter: with 5 rows, strip 2 starts at row 4 and has 1 row.
          uint32_t rows = std::min(mRowsPerStrip, mHeight - y);
          std::vector<uint8_t> data = Pack(*this, page, mSeparate ? plane : -1, 0, y, mWidth, rows);
          // Separate planes number their strips one plane after another: with 3 strips per plane,
          // plane 1 starts at strip 3.
          if (TIFFWriteEncodedStrip(tiff, plane * stripsPerPlane + strip, data.data(),
                                    static_cast<tmsize_t>(data.size())) < 0)
            throw std::runtime_error("cannot write a strip");
        }
    }
    // Ends the page and starts an empty directory, which is why the loop sets every tag again.
    if (!TIFFWriteDirectory(tiff))
      throw std::runtime_error("cannot write a directory");
  }
  TIFFClose(tiff);
}

void kxTestTiffWriter::BreakChainAfter(const std::string& path, uint32_t page, uint32_t next)
{
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff)
    throw std::runtime_error("cannot open " + path);
  if (!TIFFSetDirectory(tiff, static_cast<tdir_t>(page)))
  {
    TIFFClose(tiff);
    throw std::runtime_error("no page " + std::to_string(page) + " in " + path);
  }
  // libtiff is used only to find where the directory lies; it is closed before the same file is
  // opened for patching.
  const uint64_t directory = TIFFCurrentDirOffset(tiff);
  TIFFClose(tiff);
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  uint16_t entries = 0;
  file.seekg(static_cast<std::streamoff>(directory));
  file.read(reinterpret_cast<char*>(&entries), 2);
  // A classic directory is a 2-byte count, 12 bytes per entry and then the next-page offset. With
  // 10 entries that offset lies 122 bytes after the directory's start.
  file.seekp(static_cast<std::streamoff>(directory + 2 + 12u * entries));
  file.write(reinterpret_cast<const char*>(&next), 4);
  if (!file)
    throw std::runtime_error("cannot rewrite " + path);
}

std::string kxTestTiffWriter::MakeImageJRawStack(uint32_t planesStored, bool halfFloat)
{
  std::string description = "ImageJ=1.54f\nimages=3\nslices=3\n";
  // Adds the terminating zero to the string's size, because a TIFF text count includes it.
  description += '\0';
  // The explicit lengths keep the zero bytes, at which a plain literal would end. The second word,
  // 8, puts the directory right after the header.
  std::string file = std::string("II*\0", 4) + std::string("\x08\0\0\0", 4);
  auto put16 = [&](uint16_t value) { file.append(reinterpret_cast<const char*>(&value), 2); };
  auto put32 = [&](uint32_t value) { file.append(reinterpret_cast<const char*>(&value), 4); };
  const uint16_t entries = halfFloat ? 11 : 10;
  // Header, entry count, entries and next-page offset come first: 8 + 2 + 120 + 4 = 134 with 10
  // entries. The 32 bytes of text then end at 166, where the samples start; an odd end would be
  // rounded up to even.
  uint32_t descriptionOffset = 8 + 2 + entries * 12 + 4;
  uint32_t dataOffset = descriptionOffset + static_cast<uint32_t>(description.size());
  dataOffset += dataOffset % 2;
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    put16(tag);
    put16(type);
    put32(count);
    put32(value);
  };
  // The count must match the entries written below, and their tags must ascend, as TIFF requires.
  // A 16-bit value sits in the low bytes of its 32-bit field, which fits the little-endian layout.
  put16(entries);
  entry(256, 3, 1, 4);
  entry(257, 3, 1, 3);
  entry(258, 3, 1, 16);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 1);
  entry(270, 2, static_cast<uint32_t>(description.size()), descriptionOffset);
  entry(273, 4, 1, dataOffset);
  entry(277, 3, 1, 1);
  entry(278, 3, 1, 3);
  // One plane only: 4 x 3 samples of 2 bytes make 24.
  entry(279, 4, 1, 24);
  if (halfFloat)
    entry(339, 3, 1, 3);
  // No next page: the other planes can be found only through the description.
  put32(0);
  file += description;
  // Fills the gap, if there is one, so that the samples start exactly at the offset stored above.
  file.resize(dataOffset, '\0');
  for (uint32_t plane = 0; plane < planesStored; ++plane)
    for (uint16_t i = 0; i < 12; ++i)
    {
      // Sample 5 of plane 2 is 205. As half floats the values must stay below 2048, which holds up
      // to plane 20 (2011 at most).
      auto value = static_cast<uint16_t>(100 * plane + i);
      put16(halfFloat ? HalfOf(value) : value);
    }
  return file;
}
