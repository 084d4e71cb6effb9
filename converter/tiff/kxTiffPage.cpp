#include "kxTiffPage.h"

#include <new>

#include <tiffio.h>

#include "kxByteReader.h"
#include "kxMetadataNumbers.h"
#include "kxTiffFile.h"

namespace
{
// "page N" of `page`, counted from 1.
std::string NamePage(const kxTiffPage& page)
{
  return "page " + std::to_string(page.mIndex + 1);
}

// Strips and tiles must lie inside the file and hold data; a decoded page may
// not exceed what its bytes can plausibly expand to. Reasons say what it
// means for the page's pixels first, the file's detail after.
bool CheckStorage(TIFF* tiff, const kxTiffPage& page, uint64_t fileSize, std::string& reason)
{
  uint32_t count = TIFFNumberOfStrips(tiff);
  if (page.mTiled)
    count = TIFFNumberOfTiles(tiff);
  if (count == 0)
  {
    reason = NamePage(page) + " holds no pixels: it has no strips or tiles";
    return false;
  }
  uint64_t stored = 0;
  for (uint32_t i = 0; i < count; ++i)
  {
    int error = 0;
    uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, i, &error);
    uint64_t bytes = TIFFGetStrileByteCountWithErr(tiff, i, &error);
    if (error || bytes == 0 || offset > fileSize || bytes > fileSize - offset)
    {
      const std::string strile = "strip or tile " + std::to_string(i);
      reason =
        error ? NamePage(page) + "'s pixels cannot be found: the place of " + strile + " cannot be read"
        : bytes == 0
          ? "part of " + NamePage(page) + "'s pixels is not stored: " + strile + " holds no bytes"
          : "part of " + NamePage(page) + "'s pixels lie beyond the end of the file: " + strile +
              " lies outside the file";
      return false;
    }
    stored += bytes;
  }
  uint64_t decoded = static_cast<uint64_t>(page.mWidth) * page.mHeight;
  unsigned __int128 bits =
    static_cast<unsigned __int128>(decoded) * page.mSamplesPerPixel * page.mBitsPerSample;
  unsigned __int128 bytes = bits / 8;
  if (page.mCompression == COMPRESSION_NONE)
  {
    // Row padding only adds bytes, so less than the packed size is truncated
    // (subsampled YCbCr stores less by design).
    if (page.mPhotometric != PHOTOMETRIC_YCBCR && stored < bytes)
    {
      reason = "part of " + NamePage(page) +
               "'s pixels is missing: its strips or tiles hold fewer bytes than its pixels need";
      return false;
    }
  }
  else if (bytes > static_cast<unsigned __int128>(stored) * 4096u + (1u << 20))
  {
    reason = NamePage(page) + "'s size does not fit its pixel data: its " + std::to_string(stored) +
             " stored bytes cannot hold " + std::to_string(page.mWidth) + " x " +
             std::to_string(page.mHeight) + " pixels";
    return false;
  }
  return true;
}

// Whether a strip or tile of the current page starts or ends past the end of
// the file: the file is cut inside the page.
bool IsCutShort(TIFF* tiff, const kxTiffPage& page, uint64_t fileSize)
{
  uint32_t count = page.mTiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  for (uint32_t i = 0; i < count; ++i)
  {
    int error = 0;
    uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, i, &error);
    uint64_t bytes = TIFFGetStrileByteCountWithErr(tiff, i, &error);
    if (!error && bytes > 0 && (offset > fileSize || bytes > fileSize - offset))
      return true;
  }
  return false;
}

// Whether the ImageDescription entry of the first directory points past the
// end of the file, read from the entry itself: libtiff keeps no trace of a
// value it could not read.
bool IsFirstDescriptionCut(kxTiffFile& file)
{
  uint8_t head[16] = {};
  const int64_t got = file.Read(0, head, sizeof(head));
  if (got < 8)
    return false;
  const kxByteReader::cOrder order =
    head[0] == 'I' ? kxByteReader::cOrder::Little : kxByteReader::cOrder::Big;
  kxByteReader header(head, static_cast<uint64_t>(got), order);
  const bool big = header.Read<uint16_t>(2) == 43;
  const uint64_t first = big ? header.Read<uint64_t>(8) : header.Read<uint32_t>(4);
  const uint64_t countBytes = big ? 8 : 2;
  const uint64_t entryBytes = big ? 20 : 12;
  uint8_t count[8] = {};
  if (!header.GetError().empty() ||
      file.Read(first, count, countBytes) != static_cast<int64_t>(countBytes))
    return false;
  const uint64_t entries = big ? kxByteReader(count, countBytes, order).Read<uint64_t>(0)
                               : kxByteReader(count, countBytes, order).Read<uint16_t>(0);
  // More entries than a classic directory holds are no directory libtiff read.
  if (entries == 0 || entries > UINT16_MAX)
    return false;
  std::vector<uint8_t> table(entries * entryBytes);
  if (file.Read(first + countBytes, table.data(), table.size()) != static_cast<int64_t>(table.size()))
    return false;
  kxByteReader reader(table.data(), table.size(), order);
  const uint64_t size = file.GetFileSize();
  for (uint64_t at = 0; at < table.size(); at += entryBytes)
  {
    if (reader.Read<uint16_t>(at) != TIFFTAG_IMAGEDESCRIPTION)
      continue;
    // Text of a byte a character; a short one lies in the entry itself.
    const uint64_t bytes = big ? reader.Read<uint64_t>(at + 4) : reader.Read<uint32_t>(at + 4);
    if (bytes <= (big ? 8u : 4u))
      return false;
    const uint64_t offset = big ? reader.Read<uint64_t>(at + 12) : reader.Read<uint32_t>(at + 8);
    return offset > size || bytes > size - offset;
  }
  return false;
}

// The tags of the current directory, page `index` of the chain.
kxTiffPage ReadTags(TIFF* tiff, uint32_t index)
{
  kxTiffPage page;
  page.mIndex = index;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.mWidth);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.mHeight);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &page.mSamplesPerPixel);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &page.mBitsPerSample);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &page.mSampleFormat);
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &page.mPhotometric))
    page.mPhotometric = PHOTOMETRIC_MINISBLACK;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &page.mPlanarConfig);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &page.mCompression);
  TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &page.mSubfileType);
  page.mTiled = TIFFIsTiled(tiff) != 0;
  float resolution = 0;
  if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &resolution))
    page.mXResolution = kxWidenFloat(resolution);
  if (TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &resolution))
    page.mYResolution = kxWidenFloat(resolution);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &page.mResolutionUnit);
  if (index == 0)
    kxReadTiffDescription(tiff, page.mDescription);
  return page;
}

void DecideType(kxTiffPage& page)
{
  page.mConvertible = false;
  uint16_t bits = page.mBitsPerSample;
  uint16_t format = page.mSampleFormat == SAMPLEFORMAT_VOID ? SAMPLEFORMAT_UINT : page.mSampleFormat;
  if (!kxGetTiffElementType(bits, format, page.mType))
  {
    page.mReason = NamePage(page) + "'s pixel type is not read: " + std::to_string(bits) +
                   " bits per sample, sample format " + std::to_string(format);
    return;
  }
  static const char* names[] = {"UInt8", "UInt16", "UInt32", "Int8", "Int16", "Int32", "Float"};
  page.mTypeName = bits == 64 ? "Double" : names[static_cast<int>(page.mType)];
  if (page.mPhotometric == PHOTOMETRIC_LOGL || page.mPhotometric == PHOTOMETRIC_LOGLUV)
  {
    page.mReason = NamePage(page) + "'s pixels are of a kind that is not read: LogL/LogLuv data";
    return;
  }
  page.mOutputSamples = page.mSamplesPerPixel;
  if (page.mPhotometric == PHOTOMETRIC_YCBCR)
  {
    // Decoded to RGB: through the JPEG codec or libtiff's RGBA reader, which
    // only serves 8-bit data.
    if (bits != 8 || page.mSamplesPerPixel != 3)
    {
      page.mReason = NamePage(page) + "'s colours are of a kind that is not read: YCbCr data other "
                                      "than 8-bit three-sample";
      return;
    }
  }
  if (!TIFFIsCODECConfigured(page.mCompression))
  {
    page.mReason = NamePage(page) + "'s pixels are compressed in a way that is not read: compression " +
                   std::to_string(page.mCompression) + " has no codec";
    return;
  }
  page.mConvertible = true;
}
} // namespace

bool kxGetTiffElementType(uint16_t bits, uint16_t format, kxElementType& type)
{
  if (format == SAMPLEFORMAT_VOID)
    format = SAMPLEFORMAT_UINT;
  bool isInteger = format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_INT;
  bool isSigned = format == SAMPLEFORMAT_INT;
  if ((bits == 1 || bits == 2 || bits == 4) && format == SAMPLEFORMAT_UINT)
    type = kxElementType::UInt8;
  else if (bits == 8 && isInteger)
    type = isSigned ? kxElementType::Int8 : kxElementType::UInt8;
  else if (bits == 16 && isInteger)
    type = isSigned ? kxElementType::Int16 : kxElementType::UInt16;
  else if (bits == 32 && isInteger)
    type = isSigned ? kxElementType::Int32 : kxElementType::UInt32;
  else if (format == SAMPLEFORMAT_IEEEFP && (bits == 16 || bits == 32 || bits == 64))
    type = kxElementType::Float32;
  else
    return false;
  return true;
}

bool kxTiffPage::HasSameLayout(const kxTiffPage& other) const
{
  return mWidth == other.mWidth && mHeight == other.mHeight &&
         mSamplesPerPixel == other.mSamplesPerPixel && mBitsPerSample == other.mBitsPerSample &&
         mSampleFormat == other.mSampleFormat && mPhotometric == other.mPhotometric;
}

void kxReadTiffDescription(TIFF* tiff, std::string& description)
{
  const char* text = nullptr;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &text))
    description.clear();
  else if (!text)
    throw std::bad_alloc();
  else
    description = text;
}

std::vector<kxTiffPage> kxReadTiffPages(kxTiffFile& file)
{
  std::vector<kxTiffPage> pages;
  TIFF* tiff = file.GetHandle();
  if (!tiff)
    return pages;
  uint32_t index = 0;
  // Errors while reading a directory (the first one during open) mark its page.
  uint32_t errorsBefore = 0;
  for (;;)
  {
    // A directory whose tags could not be held is no damage of the file.
    file.ThrowIfOutOfMemory();
    kxTiffPage page = ReadTags(tiff, index);
    if (index == 0 && page.mDescription.empty())
      page.mDescriptionCut = IsFirstDescriptionCut(file);
    if (page.mWidth == 0 || page.mHeight == 0 || page.mSamplesPerPixel == 0)
      page.mReason = NamePage(page) + " has no pixels: its width, height or samples per pixel is 0";
    else if (file.GetErrorCount() != errorsBefore)
      page.mReason =
        NamePage(page) + " cannot be read: its directory is damaged" + file.GetFirstErrorDetail();
    else
    {
      DecideType(page);
      if (page.mConvertible && !CheckStorage(tiff, page, file.GetFileSize(), page.mReason))
        page.mConvertible = false;
      // Cut inside this page (its directory lay before its data): the file
      // ends with the page before, as when the chain breaks off. A first
      // page cut short stays, unconvertible.
      if (!page.mConvertible && index > 0 && IsCutShort(tiff, page, file.GetFileSize()))
      {
        pages.back().mChainBroken = true;
        break;
      }
    }
    pages.push_back(std::move(page));
    ++index;
    errorsBefore = file.GetErrorCount();
    if (TIFFLastDirectory(tiff))
      break;
    // A loop back to a page already read is only warned about.
    if (TIFFReadDirectory(tiff) != 1)
    {
      file.ThrowIfOutOfMemory();
      pages.back().mChainBroken = file.GetErrorCount() != errorsBefore;
      break;
    }
  }
  return pages;
}

std::string kxExplainUnopenedTiff(kxTiffFile& file)
{
  uint8_t head[16] = {};
  if (file.IsOpen())
    return "";
  const int64_t got = file.Read(0, head, sizeof(head));
  if (got < 4)
    return "";
  const bool little = head[0] == 'I' && head[1] == 'I';
  if (!little && (head[0] != 'M' || head[1] != 'M'))
    return "";
  const kxByteReader::cOrder order = little ? kxByteReader::cOrder::Little : kxByteReader::cOrder::Big;
  kxByteReader fields(head, static_cast<uint64_t>(got), order);
  const uint64_t version = fields.Read<uint16_t>(2);
  if (version != 42 && version != 43)
    return "";
  const bool big = version == 43;
  const uint64_t headerBytes = big ? 16 : 8;
  const uint64_t countBytes = big ? 8 : 2;
  const uint64_t entryBytes = big ? 20 : 12;
  const uint64_t size = file.GetFileSize();
  const std::string ofSize = " (" + std::to_string(size) + " bytes)";
  if (size < headerBytes)
    return "the file holds no image: it ends after " + std::to_string(size) +
           " bytes, inside the TIFF header";
  const uint64_t first = big ? fields.Read<uint64_t>(8) : fields.Read<uint32_t>(4);
  if (!fields.GetError().empty())
    return "the file holds no image: its TIFF header cannot be read: " + fields.GetError();
  const std::string at = "no page can be found: the first directory's offset " + std::to_string(first);
  if (first < headerBytes)
    return at + " lies inside the TIFF header";
  if (first >= size || size - first < countBytes)
    return at + " lies past the end of the file" + ofSize;
  uint8_t count[8] = {};
  if (file.Read(first, count, countBytes) != static_cast<int64_t>(countBytes))
    return at + " cannot be read";
  kxByteReader counted(count, countBytes, order);
  const uint64_t entries = big ? counted.Read<uint64_t>(0) : counted.Read<uint16_t>(0);
  if (entries == 0)
    return "no page can be read: the first directory has no entries";
  if (entries > (size - first - countBytes) / entryBytes)
    return "no page can be read: the first directory is cut short: its " + std::to_string(entries) +
           " entries run past the end of the file" + ofSize;
  return "no page can be read: the first directory is damaged" + file.GetFirstErrorDetail();
}
