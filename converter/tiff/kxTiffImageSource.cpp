#include "kxTiffImageSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>

#include <sys/resource.h>

#include <tiffio.h>

#include "kxSampleBytes.h"
#include "kxTiffFile.h"
#include "kxTiffPage.h"

namespace
{
// Open files kept between calls.
constexpr size_t kMaxOpenFiles = 32;

// Sample `sample` of each pixel in a row of `samples`-sample pixels, as
// elements of the image's type: packed bits widened to bytes, half and
// double floats as float.
void ConvertRow(const uint8_t* source, uint32_t samples, uint32_t sample, uint32_t bits, uint16_t format,
                uint64_t width, uint8_t* target)
{
  if (bits < 8)
  {
    uint32_t mask = (1u << bits) - 1;
    for (uint64_t x = 0; x < width; ++x)
    {
      uint64_t bit = (x * samples + sample) * bits;
      target[x] = static_cast<uint8_t>((source[bit / 8] >> (8 - bits - bit % 8)) & mask);
    }
  }
  else if (format == SAMPLEFORMAT_IEEEFP && bits == 16)
  {
    for (uint64_t x = 0; x < width; ++x)
    {
      uint16_t half;
      std::memcpy(&half, source + (x * samples + sample) * 2, 2);
      float value = kxHalfToFloat(half);
      std::memcpy(target + x * 4, &value, 4);
    }
  }
  else if (format == SAMPLEFORMAT_IEEEFP && bits == 64)
  {
    for (uint64_t x = 0; x < width; ++x)
    {
      double value;
      std::memcpy(&value, source + (x * samples + sample) * 8, 8);
      float narrowed = static_cast<float>(value);
      std::memcpy(target + x * 4, &narrowed, 4);
    }
  }
  else
  {
    uint32_t bytes = bits / 8;
    if (samples == 1)
      std::memcpy(target, source, width * bytes);
    else
      for (uint64_t x = 0; x < width; ++x)
        std::memcpy(target + x * bytes, source + (x * samples + sample) * bytes, bytes);
  }
}

// Strip or tile data that libtiff cannot decode.
struct cUndecodable : std::runtime_error
{
  using std::runtime_error::runtime_error;
};

// A band that libtiff did not decode: the file's fault, unless an
// allocation failed on the way (std::bad_alloc).
cUndecodable Undecodable(const kxTiffFile& file, const std::string& failure)
{
  file.ThrowIfOutOfMemory();
  return cUndecodable(failure + file.GetFirstErrorDetail());
}

// Bytes per pixel of the widest decoded band of a page of `model`, whose
// channel planes hold its mChannelSamples samples of its pixel type.
uint64_t GetBandPixelBytes(const kxTiffImageModel& model)
{
  uint64_t samples = 1;
  for (uint32_t channelSamples : model.mChannelSamples)
    samples = std::max<uint64_t>(samples, channelSamples);
  // Doubles are stored in 8 bytes and read as floats.
  uint64_t bytes = samples * (model.mTypeName == "Double" ? 8 : kxGetElementSize(model.mGeometry.mType));
  // YCbCr decodes into four bytes per pixel.
  return samples == 3 ? std::max<uint64_t>(bytes, 4) : bytes;
}

// The process ran out of file descriptors: the file is there, the plane is
// not missing.
struct cTooManyOpenFiles : std::runtime_error
{
  cTooManyOpenFiles(const std::string& path, int error) : std::runtime_error(Describe(path, error)) {}

  static std::string Describe(const std::string& path, int error)
  {
    if (error == ENFILE)
      return "too many open files in the system: cannot open " + path;
    struct rlimit limit
    {
    };
    getrlimit(RLIMIT_NOFILE, &limit);
    return "too many open files: the limit of this process is " + std::to_string(limit.rlim_cur) +
           ": cannot open " + path;
  }
};
} // namespace

struct kxTiffImageSource::cPageLayout
{
  uint64_t mPage = 0;
  uint32_t mWidth = 0;
  uint32_t mHeight = 0;
  uint16_t mSamples = 1;
  uint16_t mBits = 8;
  uint16_t mFormat = SAMPLEFORMAT_UINT;
  bool mSeparate = false;
  bool mTiled = false;
  // Through libtiff's RGBA reader (YCbCr that the JPEG codec does not convert).
  bool mRgba = false;
  // Uncompressed strips, read from the file without libtiff: only the rows
  // asked for, however large a strip is.
  bool mStored = false;
  uint32_t mBandHeight = 0;
  uint32_t mTileWidth = 0;
  // A strip or tile as stored (a strip's rows set per band), and whether
  // any thread decodes it exactly as libtiff would.
  kxTiffBlockDecoder::cLayout mBlock;
  bool mParallel = false;
};

// The spans of a block of reads (see ReadBlock) in their order, the index
// of the first read of each (and one past the last read), whether each is
// uncompressed rows read straight into its target, and whether it was read
// early: whole spans before any other are read as soon as they are found,
// while their reader's files are open (a series keeps few members open),
// as they would be read first all the same.
struct kxTiffImageSource::cSpans
{
  std::vector<cSourceRead> mSpans;
  std::vector<std::size_t> mFirstReads;
  std::vector<bool> mWhole;
  std::vector<bool> mReadEarly;
};

struct kxTiffImageSource::cOpenFile
{
  uint32_t mIndex = 0;
  std::unique_ptr<kxTiffFile> mTiff;
  std::map<uint64_t, cPageLayout> mLayouts;
  int64_t mCurrentPage = -1;
  // Directory offsets of pages 0, 1, ... as far as the chain was followed.
  std::vector<uint64_t> mPageOffsets;
};

kxTiffImageSource::kxTiffImageSource(kxTiffImageModel model)
  : kxTiffImageSource(std::move(model), std::make_shared<kxTiffBandCache>(), cPlacement())
{
}

kxTiffImageSource::kxTiffImageSource(kxTiffImageModel model, std::shared_ptr<kxTiffBandCache> cache,
                                     const cPlacement& placement)
  : mModel(std::move(model)), mElementSize(kxGetElementSize(mModel.mGeometry.mType)),
    mPlacement(placement), mFiles(UINT64_MAX, kMaxOpenFiles), mCache(std::move(cache))
{
  mCacheReader = mCache->AddReader();
}

kxTiffImageSource::~kxTiffImageSource()
{
  mCache->Drop(mCacheReader);
}

std::string kxTiffImageSource::MissingPlane(uint64_t z, uint64_t c, uint64_t t,
                                            const std::string& reason) const
{
  return kxTiffImageModel::FormatMissingPlane(mPlacement.mFirstZ + z, mPlacement.mFirstC + c,
                                              mPlacement.mFirstT + t, reason);
}

// A page or strip that the description promised but that cannot be read:
// the planes from there on are lost, and a conversion must not pass off the
// ones before as the whole image. `plane` counts from 0.
std::runtime_error kxTiffImageSource::InputEnds(uint64_t plane, uint64_t z, uint64_t c, uint64_t t,
                                                const std::string& path) const
{
  uint64_t planes = mModel.GetPlaneCount();
  if (mPlacement.mSizeZ != 0)
  {
    // The plane's number in the larger image, counted Z fastest, then C.
    plane = mPlacement.mFirstZ + z +
            mPlacement.mSizeZ * (mPlacement.mFirstC + c + mPlacement.mSizeC * (mPlacement.mFirstT + t));
    planes = mPlacement.mSizeZ * mPlacement.mSizeC * mPlacement.mSizeT;
  }
  return std::runtime_error("input ends at plane " + std::to_string(plane + 1) + " of " +
                            std::to_string(planes) + ": " + path);
}

const kxImageGeometry& kxTiffImageSource::GetGeometry() const
{
  return mModel.mGeometry;
}

void kxTiffImageSource::Close()
{
  mFiles.EraseIf([](uint32_t, const std::unique_ptr<cOpenFile>&) { return true; });
  std::vector<uint8_t>().swap(mRawRows);
  std::vector<uint8_t>().swap(mStoredRows);
  mStoredValid = false;
}

uint64_t kxTiffImageSource::GetHeldBytes() const
{
  return mCache->GetBytes(mCacheReader) + mRawRows.capacity() + mStoredRows.capacity();
}

uint64_t kxTiffImageSource::GetMaxBandBytes(const kxTiffImageModel& model)
{
  const kxImageGeometry& geometry = model.mGeometry;
  // Tiles are multiples of 16 rows high.
  uint64_t rows = (geometry.mSizeY + 15) / 16 * 16;
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(geometry.mSizeX * GetBandPixelBytes(model), rows, &bytes))
    return kxTiffFile::kMaxSingleAllocationBytes;
  return std::min(bytes, kxTiffFile::kMaxSingleAllocationBytes);
}

uint64_t kxTiffImageSource::GetReadMemoryBound(uint64_t rowsPerRead) const
{
  return GetReadMemoryBound(rowsPerRead, std::min<uint64_t>(mModel.mPlaneFiles.size(), kMaxOpenFiles));
}

uint64_t kxTiffImageSource::GetReadMemoryBound(uint64_t rowsPerRead, uint64_t openFiles) const
{
  // Each open file keeps libtiff's buffer of the stored strip or tile. Stored
  // rows before conversion, and what decoding a band takes besides the band
  // and the file's buffer: a tile, a raster.
  // A decode batch holds its stored and decoded bytes within the cache's
  // budget.
  uint64_t band = GetMaxBandBytes(mModel);
  return mCache->GetMemoryBound(band) + openFiles * band +
         rowsPerRead * mModel.mGeometry.mSizeX * GetBandPixelBytes(mModel) + band;
}

kxImageSource::cDecodeCounts kxTiffImageSource::GetDecodeCounts() const
{
  return mCache->GetDecodeCounts();
}

kxTiffImageSource::cOpenFile& kxTiffImageSource::OpenFile(uint32_t file)
{
  if (std::unique_ptr<cOpenFile>* found = mFiles.Find(file))
    return **found;
  // The least recently used closes before another opens.
  mFiles.MakeRoom(0, 1);
  auto open = std::make_unique<cOpenFile>();
  open->mIndex = file;
  open->mTiff = std::make_unique<kxTiffFile>(
    mModel.mPlaneFiles[file], mModel.mPlaneFileExtents.empty() ? std::vector<kxTiffFile::cExtent>()
                                                               : mModel.mPlaneFileExtents[file]);
  const int error = open->mTiff->GetOpenError();
  // Not the file's fault: the process has no descriptor left.
  if (error == EMFILE || error == ENFILE)
    throw cTooManyOpenFiles(mModel.mPlaneFiles[file], error);
  // Removed or replaced by something else since it was described.
  if (!open->mTiff->IsOpen())
    throw std::runtime_error(mModel.mPlaneFiles[file] + " cannot be read");
  return *mFiles.Insert(file, std::move(open), 0);
}

void kxTiffImageSource::GoToPage(cOpenFile& file, uint64_t page)
{
  // Going to a page by number walks the chain from page 0 each time, which
  // makes a stack cost the square of its pages: pages already passed are
  // gone to by their offset, later ones by reading on from the last known.
  TIFF* tiff = file.mTiff->GetHandle();
  std::vector<uint64_t>& offsets = file.mPageOffsets;
  if (offsets.empty())
    offsets.push_back(TIFFCurrentDirOffset(tiff));
  uint64_t known = std::min<uint64_t>(page, offsets.size() - 1);
  if (file.mCurrentPage != static_cast<int64_t>(known))
  {
    file.mCurrentPage = -1;
    if (!TIFFSetSubDirectory(tiff, offsets[known]))
    {
      file.mTiff->ThrowIfOutOfMemory();
      throw std::runtime_error("page " + std::to_string(known + 1) + " cannot be read");
    }
    file.mCurrentPage = static_cast<int64_t>(known);
  }
  while (offsets.size() <= page)
  {
    file.mCurrentPage = -1;
    if (TIFFLastDirectory(tiff) || TIFFReadDirectory(tiff) != 1)
    {
      file.mTiff->ThrowIfOutOfMemory();
      throw std::runtime_error("page " + std::to_string(page + 1) + " is not in the file");
    }
    offsets.push_back(TIFFCurrentDirOffset(tiff));
    file.mCurrentPage = static_cast<int64_t>(offsets.size() - 1);
  }
}

const kxTiffImageSource::cPageLayout& kxTiffImageSource::SelectPage(cOpenFile& file, uint64_t page,
                                                                    uint32_t samples)
{
  const cPageLayout& layout = ReadPageLayout(file, page);
  // A file replaced since it was described may hold other pages: its rows
  // would not fit the image's.
  kxElementType type = kxElementType::UInt8;
  if (layout.mSamples != samples || !kxGetTiffElementType(layout.mBits, layout.mFormat, type) ||
      type != mModel.mGeometry.mType)
    throw std::runtime_error("page " + std::to_string(page + 1) + " does not match the image");
  return layout;
}

const kxTiffImageSource::cPageLayout& kxTiffImageSource::ReadPageLayout(cOpenFile& file, uint64_t page)
{
  TIFF* tiff = file.mTiff->GetHandle();
  if (file.mCurrentPage != static_cast<int64_t>(page))
  {
    GoToPage(file, page);
    uint16_t photometric = 0;
    uint16_t compression = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_YCBCR &&
        compression == COMPRESSION_JPEG)
      TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  auto found = file.mLayouts.find(page);
  if (found != file.mLayouts.end())
    return found->second;
  cPageLayout layout;
  layout.mPage = page;
  uint16_t planar = PLANARCONFIG_CONTIG;
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.mWidth);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.mHeight);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.mSamples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.mBits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.mFormat);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  layout.mSeparate = planar == PLANARCONFIG_SEPARATE && layout.mSamples > 1;
  layout.mTiled = TIFFIsTiled(tiff) != 0;
  layout.mRgba = photometric == PHOTOMETRIC_YCBCR && compression != COMPRESSION_JPEG;
  uint16_t fillOrder = FILLORDER_MSB2LSB;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fillOrder);
  // libtiff reverses the bits of every byte of the other fill order.
  layout.mStored =
    compression == COMPRESSION_NONE && !layout.mTiled && !layout.mRgba && fillOrder == FILLORDER_MSB2LSB;
  if (layout.mTiled)
  {
    uint32_t tileHeight = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &layout.mTileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
    layout.mBandHeight = tileHeight;
  }
  else
  {
    uint32_t rowsPerStrip = layout.mHeight;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    layout.mBandHeight = std::min(rowsPerStrip, layout.mHeight);
  }
  const kxImageGeometry& geometry = mModel.mGeometry;
  if (layout.mWidth != geometry.mSizeX || layout.mHeight != geometry.mSizeY || layout.mBandHeight == 0 ||
      (layout.mTiled && layout.mTileWidth == 0))
    throw std::runtime_error("page " + std::to_string(page + 1) + " does not match the image");
  kxTiffBlockDecoder::cLayout& block = layout.mBlock;
  block.mCompression = compression;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PREDICTOR, &block.mPredictor);
  block.mBits = layout.mBits;
  block.mFormat = layout.mFormat;
  block.mSamples = layout.mSeparate ? 1 : layout.mSamples;
  block.mSwapped = TIFFIsByteSwapped(tiff) != 0;
  block.mWidth = layout.mTiled ? layout.mTileWidth : layout.mWidth;
  block.mRows = layout.mBandHeight;
  // Tiles of packed bits do not start on a byte.
  layout.mParallel = !layout.mStored && !layout.mRgba && fillOrder == FILLORDER_MSB2LSB &&
                     (!layout.mTiled || layout.mBits % 8 == 0) && kxTiffBlockDecoder::CanDecode(block);
  return file.mLayouts.emplace(page, layout).first->second;
}

void kxTiffImageSource::ReadRgbaBand(cOpenFile& file, const cPageLayout& layout,
                                     kxTiffBandCache::cBand& band, const std::string& failure) const
{
  TIFF* tiff = file.mTiff->GetHandle();
  // Packed ABGR words with the origin at the lower left of the strip/tile.
  uint64_t width = layout.mTiled ? layout.mTileWidth : layout.mWidth;
  std::vector<uint32_t> raster(width * layout.mBandHeight);
  for (uint32_t x0 = 0; x0 < layout.mWidth; x0 += static_cast<uint32_t>(width))
  {
    int ok = layout.mTiled
               ? TIFFReadRGBATile(tiff, x0, static_cast<uint32_t>(band.mFirstRow), raster.data())
               : TIFFReadRGBAStrip(tiff, static_cast<uint32_t>(band.mFirstRow), raster.data());
    if (!ok)
      throw Undecodable(*file.mTiff, failure);
    uint64_t rasterRows = layout.mTiled ? layout.mBandHeight : band.mRows;
    for (uint64_t r = 0; r < band.mRows; ++r)
    {
      const uint32_t* source = raster.data() + (rasterRows - 1 - r) * width;
      uint8_t* target = band.mData.data() + r * band.mRowBytes + static_cast<uint64_t>(x0) * 4;
      for (uint64_t x = 0; x < width && x0 + x < layout.mWidth; ++x)
      {
        target[4 * x] = static_cast<uint8_t>(TIFFGetR(source[x]));
        target[4 * x + 1] = static_cast<uint8_t>(TIFFGetG(source[x]));
        target[4 * x + 2] = static_cast<uint8_t>(TIFFGetB(source[x]));
        target[4 * x + 3] = static_cast<uint8_t>(TIFFGetA(source[x]));
      }
    }
  }
}

void kxTiffImageSource::ReadTiledBand(cOpenFile& file, const cPageLayout& layout, uint32_t samplePlane,
                                      kxTiffBandCache::cBand& band, const std::string& failure) const
{
  TIFF* tiff = file.mTiff->GetHandle();
  tmsize_t tileBytes = TIFFTileSize(tiff);
  uint64_t tileRowBytes =
    (static_cast<uint64_t>(layout.mTileWidth) * band.mSamples * layout.mBits + 7) / 8;
  if (tileBytes <= 0 || static_cast<uint64_t>(tileBytes) < tileRowBytes * layout.mBandHeight)
    throw cUndecodable(failure);
  std::vector<uint8_t> tileData(static_cast<size_t>(tileBytes));
  for (uint32_t x0 = 0; x0 < layout.mWidth; x0 += layout.mTileWidth)
  {
    ttile_t tile = TIFFComputeTile(tiff, x0, static_cast<uint32_t>(band.mFirstRow), 0,
                                   static_cast<uint16_t>(samplePlane));
    if (TIFFReadEncodedTile(tiff, tile, tileData.data(), tileBytes) < 0)
      throw Undecodable(*file.mTiff, failure);
    // Tiles at the right edge overhang the image.
    uint64_t columnBits = static_cast<uint64_t>(x0) * band.mSamples * layout.mBits;
    uint64_t copyBits = static_cast<uint64_t>(std::min(layout.mTileWidth, layout.mWidth - x0)) *
                        band.mSamples * layout.mBits;
    if (columnBits % 8 != 0)
      throw std::runtime_error(failure + ": tiles of packed bits are not byte aligned");
    for (uint64_t r = 0; r < band.mRows; ++r)
      std::memcpy(band.mData.data() + r * band.mRowBytes + columnBits / 8,
                  tileData.data() + r * tileRowBytes, (copyBits + 7) / 8);
  }
}

void kxTiffImageSource::ReadStripBand(cOpenFile& file, const cPageLayout& layout, uint32_t samplePlane,
                                      uint64_t bandIndex, kxTiffBandCache::cBand& band,
                                      const std::string& failure) const
{
  TIFF* tiff = file.mTiff->GetHandle();
  uint32_t stripsPerPlane =
    static_cast<uint32_t>((layout.mHeight + layout.mBandHeight - 1) / layout.mBandHeight);
  tstrip_t strip = static_cast<tstrip_t>(samplePlane * stripsPerPlane + bandIndex);
  if (TIFFReadEncodedStrip(tiff, strip, band.mData.data(),
                           static_cast<tmsize_t>(band.mRowBytes * band.mRows)) < 0)
    throw Undecodable(*file.mTiff, failure);
}

const kxTiffBandCache::cBand& kxTiffImageSource::GetBand(cOpenFile& file, uint64_t page,
                                                         const cPageLayout& layout, uint32_t sample,
                                                         uint64_t row)
{
  uint32_t samplePlane = layout.mSeparate ? sample : 0;
  uint64_t bandIndex = row / layout.mBandHeight;
  uint64_t firstRow = bandIndex * layout.mBandHeight;
  kxTiffBandCache::cKey key(mCacheReader, file.mIndex, page, samplePlane, firstRow);
  if (const kxTiffBandCache::cBand* kept = mCache->Find(key))
    return *kept;

  std::unique_ptr<kxTiffBandCache::cBand> band = mCache->TakeSpare();
  band->mFirstRow = firstRow;
  band->mRows = std::min<uint64_t>(layout.mBandHeight, layout.mHeight - firstRow);
  band->mSamples = layout.mRgba ? 4 : layout.mSeparate ? 1 : layout.mSamples;
  uint64_t bitsPerRow =
    static_cast<uint64_t>(layout.mWidth) * band->mSamples * (layout.mRgba ? 8 : layout.mBits);
  band->mRowBytes = (bitsPerRow + 7) / 8;
  uint64_t bandBytes = band->mRowBytes * layout.mBandHeight;
  if (bandBytes > kxTiffFile::kMaxSingleAllocationBytes)
    throw std::runtime_error("page " + std::to_string(page + 1) +
                             " has strips or tiles too large to decode");
  band->mData.assign(bandBytes, 0);
  file.mTiff->ClearErrors();
  // A band the runner's threads could have decoded, but that is decoded
  // here: they refused it, or it was read without a runner.
  if (layout.mParallel)
    mCache->GetDecodeCounts().mOnReadingThread +=
      layout.mTiled ? (layout.mWidth + layout.mTileWidth - 1) / layout.mTileWidth : 1;
  std::string failure = "page " + std::to_string(page + 1) + " cannot be decoded";
  if (layout.mRgba)
    ReadRgbaBand(file, layout, *band, failure);
  else if (layout.mTiled)
    ReadTiledBand(file, layout, samplePlane, *band, failure);
  else
    ReadStripBand(file, layout, samplePlane, bandIndex, *band, failure);
  return mCache->Insert(key, std::move(band));
}

uint64_t kxTiffImageSource::GetStripOffset(TIFF* tiff, uint64_t page, uint32_t strip, int& error) const
{
  uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, strip, &error);
  if (page >= mModel.mStripOffsetCarry.size())
    return offset;
  uint64_t carry = mModel.mStripOffsetCarry[page];
  uint64_t before = TIFFGetStrileOffsetWithErr(tiff, 0, &error);
  for (uint32_t i = 1; i <= strip; ++i)
  {
    uint64_t stored = TIFFGetStrileOffsetWithErr(tiff, i, &error);
    if (stored < before)
      carry += 1ull << 32;
    before = stored;
  }
  return offset + carry;
}

void kxTiffImageSource::ReadStoredRows(cOpenFile& file, const cPageLayout& layout, uint32_t sample,
                                       uint64_t firstRow, uint64_t rowCount, uint8_t* target)
{
  TIFF* tiff = file.mTiff->GetHandle();
  uint32_t samplePlane = layout.mSeparate ? sample : 0;
  uint32_t samples = layout.mSeparate ? 1 : layout.mSamples;
  uint64_t rowBytes = (static_cast<uint64_t>(layout.mWidth) * samples * layout.mBits + 7) / 8;
  uint32_t elementBytes = layout.mBits / 8;
  bool swapped = TIFFIsByteSwapped(tiff) && elementBytes > 1;
  // Rows that are the target's elements already are read into it; others are
  // kept until the next call, which asks for the next channel of the same
  // rows when pixels hold several samples.
  bool inPlace = IsStoredInPlace(file, layout);
  cStoredKey key(file.mIndex, layout.mPage, samplePlane, firstRow, rowCount);
  bool kept = !inPlace && mStoredValid && mStoredKey == key;
  uint8_t* stored = target;
  if (!inPlace)
  {
    if (!kept)
      mStoredRows.resize(rowBytes * rowCount);
    stored = mStoredRows.data();
  }
  if (!kept)
  {
    mStoredValid = false;
    std::string failure = "page " + std::to_string(layout.mPage + 1) + " cannot be read";
    uint64_t stripsPerPlane = (layout.mHeight + layout.mBandHeight - 1) / layout.mBandHeight;
    // Strips that follow on in the file (a large strip that libtiff chops
    // into strips of a few rows) are read at once, so that the rows of a
    // whole span come in one read straight into the target.
    uint64_t pendingOffset = 0;
    uint64_t pendingSize = 0;
    uint8_t* pendingTarget = stored;
    auto flush = [&] {
      if (pendingSize > 0 && file.mTiff->Read(pendingOffset, pendingTarget, pendingSize) !=
                               static_cast<int64_t>(pendingSize))
        throw cUndecodable(failure);
    };
    for (uint64_t r = 0; r < rowCount;)
    {
      uint64_t row = firstRow + r;
      uint64_t inStrip = row % layout.mBandHeight;
      uint64_t stripRows = std::min<uint64_t>(layout.mBandHeight, layout.mHeight - (row - inStrip));
      auto strip = static_cast<uint32_t>(samplePlane * stripsPerPlane + row / layout.mBandHeight);
      int error = 0;
      uint64_t offset = GetStripOffset(tiff, layout.mPage, strip, error) + inStrip * rowBytes;
      uint64_t bytes = TIFFGetStrileByteCountWithErr(tiff, strip, &error);
      if (error || bytes / rowBytes < stripRows)
        throw cUndecodable(failure);
      uint64_t count = std::min(rowCount - r, stripRows - inStrip);
      if (pendingSize == 0 || offset != pendingOffset + pendingSize)
      {
        flush();
        pendingOffset = offset;
        pendingSize = 0;
        pendingTarget = stored + r * rowBytes;
      }
      pendingSize += count * rowBytes;
      r += count;
    }
    flush();
    if (swapped)
      kxReverseSampleBytes(stored, rowCount * rowBytes, elementBytes);
    if (!inPlace)
    {
      mStoredKey = key;
      mStoredValid = true;
    }
  }
  if (inPlace)
    return;
  for (uint64_t r = 0; r < rowCount; ++r)
    ConvertRow(stored + r * rowBytes, samples, layout.mSeparate ? 0 : sample, layout.mBits,
               layout.mFormat, layout.mWidth, target + r * layout.mWidth * mElementSize);
}

bool kxTiffImageSource::IsStoredInPlace(const cOpenFile& file, const cPageLayout& layout) const
{
  bool swapped = TIFFIsByteSwapped(file.mTiff->GetHandle()) && layout.mBits > 8;
  return layout.mStored && (layout.mSeparate || layout.mSamples == 1) && !swapped &&
         layout.mBits == mElementSize * 8;
}

void kxTiffImageSource::ReadRawRows(uint64_t plane, uint32_t sample, uint64_t firstRow, uint64_t rowCount,
                                    uint8_t* target)
{
  cOpenFile& file = OpenFile(0);
  const cPageLayout& layout = SelectPage(file, 0, mModel.mChannelSamples[0]);
  uint32_t bytes = layout.mBits / 8;
  uint64_t rowBytes = static_cast<uint64_t>(layout.mWidth) * layout.mSamples * bytes;
  // The rows of a plane lie back to back: one read for all of them.
  mRawRows.resize(rowBytes * rowCount);
  uint64_t offset = mModel.mRawOffset + plane * mModel.mRawPlaneBytes + firstRow * rowBytes;
  if (file.mTiff->Read(offset, mRawRows.data(), mRawRows.size()) != static_cast<int64_t>(mRawRows.size()))
    throw cUndecodable("the file ends before the plane");
  if (TIFFIsByteSwapped(file.mTiff->GetHandle()))
    kxReverseSampleBytes(mRawRows.data(), mRawRows.size(), bytes);
  for (uint64_t r = 0; r < rowCount; ++r)
    ConvertRow(mRawRows.data() + r * rowBytes, layout.mSamples, sample, layout.mBits, layout.mFormat,
               layout.mWidth, target + r * layout.mWidth * mElementSize);
}

uint64_t kxTiffImageSource::GetBatchLimitBytes() const
{
  return kxTiffDecodeBatch::GetLimitBytes(mCache->GetBudgetBytes());
}

const kxTiffImageSource::cPageLayout* kxTiffImageSource::LocatePage(const cRowRead& read,
                                                                    cOpenFile*& file, uint64_t& page,
                                                                    uint32_t& sample)
{
  const kxImageGeometry& geometry = mModel.mGeometry;
  if (mModel.mRawPlanes || read.mRowCount == 0 || read.mT >= geometry.mSizeT ||
      read.mC >= geometry.mSizeC || read.mZ >= geometry.mSizeZ || read.mFirstRow > geometry.mSizeY ||
      read.mRowCount > geometry.mSizeY - read.mFirstRow)
    return nullptr;
  uint64_t channelPlane = 0;
  mModel.LocateChannel(read.mC, channelPlane, sample);
  const uint64_t plane = mModel.GetPlaneNumber(read.mZ, channelPlane, read.mT);
  const kxTiffImageModel::cRun* run = mModel.FindRun(plane);
  if (!run)
    return nullptr;
  page = run->mFirstPage + (plane - run->mFirstPlane);
  try
  {
    file = &OpenFile(run->mFile);
    return &SelectPage(*file, page, mModel.mChannelSamples[channelPlane]);
  }
  catch (const std::runtime_error&)
  {
    return nullptr;
  }
}

void kxTiffImageSource::FindPieces(TIFF* tiff, const cPageLayout& layout, uint32_t samplePlane,
                                   uint64_t bandIndex, kxTiffDecodeBatch::cJob& job, uint64_t& bytes)
{
  const uint64_t stripsPerPlane = (layout.mHeight + layout.mBandHeight - 1) / layout.mBandHeight;
  const uint64_t firstRow = bandIndex * layout.mBandHeight;
  std::vector<kxTiffDecodeBatch::cJob::cPiece>& pieces = job.mPieces;
  for (uint32_t x0 = 0; x0 < layout.mWidth; x0 += layout.mTiled ? layout.mTileWidth : layout.mWidth)
  {
    const uint32_t strile = layout.mTiled
                              ? TIFFComputeTile(tiff, x0, static_cast<uint32_t>(firstRow), 0,
                                                static_cast<uint16_t>(samplePlane))
                              : static_cast<uint32_t>(samplePlane * stripsPerPlane + bandIndex);
    int error = 0;
    kxTiffDecodeBatch::cJob::cPiece piece{TIFFGetStrileOffsetWithErr(tiff, strile, &error),
                                          TIFFGetStrileByteCountWithErr(tiff, strile, &error)};
    // What does not look like a block of this size is left to libtiff,
    // whose errors name it.
    if (error || piece.mBytes == 0 || piece.mBytes > 2 * job.mBlock.GetBytes() + 4096)
    {
      pieces.clear();
      return;
    }
    pieces.push_back(piece);
    bytes += piece.mBytes;
  }
}

bool kxTiffImageSource::PlanDecode(const cRowRead& read, kxTiffDecodeBatch& batch, uint8_t* doneRows)
{
  const kxImageGeometry& geometry = mModel.mGeometry;
  cOpenFile* file = nullptr;
  uint64_t page = 0;
  uint32_t sample = 0;
  const cPageLayout* layout = LocatePage(read, file, page, sample);
  if (!layout || !layout->mParallel)
    return true;
  TIFF* tiff = file->mTiff->GetHandle();
  const uint32_t samplePlane = layout->mSeparate ? sample : 0;
  // A TIFF in memory has no bytes to read by position: libtiff reads it.
  std::shared_ptr<const kxTiffFile::cBytes> fileBytes = file->mTiff->GetBytes();
  if (!fileBytes)
    return true;
  std::vector<kxTiffDecodeBatch::cJob> jobs;
  uint64_t bytes = 0;
  std::size_t bands = 0;
  // Bands whose rows are the target's elements as they are decode straight
  // into the target, when they lie wholly within the read.
  const bool direct = doneRows && read.mTarget && layout->mBlock.mSamples == 1 &&
                      layout->mBits == 8 * mElementSize &&
                      (layout->mFormat != SAMPLEFORMAT_IEEEFP || layout->mBits == 32);
  const uint64_t targetRowBytes = geometry.mSizeX * mElementSize;
  const uint64_t lastBand = (read.mFirstRow + read.mRowCount - 1) / layout->mBandHeight;
  for (uint64_t bandIndex = read.mFirstRow / layout->mBandHeight; bandIndex <= lastBand; ++bandIndex)
  {
    const uint64_t firstRow = bandIndex * layout->mBandHeight;
    kxTiffBandCache::cKey key(mCacheReader, file->mIndex, page, samplePlane, firstRow);
    if (batch.Has(*mCache, key))
      continue;
    kxTiffDecodeBatch::cJob job;
    job.mCache = mCache.get();
    job.mKey = key;
    job.mBlock = layout->mBlock;
    job.mTiled = layout->mTiled;
    job.mBand = std::make_unique<kxTiffBandCache::cBand>();
    kxTiffBandCache::cBand& band = *job.mBand;
    band.mFirstRow = firstRow;
    band.mRows = std::min<uint64_t>(layout->mBandHeight, layout->mHeight - firstRow);
    band.mSamples = job.mBlock.mSamples;
    band.mRowBytes = (static_cast<uint64_t>(layout->mWidth) * band.mSamples * layout->mBits + 7) / 8;
    if (!layout->mTiled)
      job.mBlock.mRows = static_cast<uint32_t>(band.mRows);
    FindPieces(tiff, *layout, samplePlane, bandIndex, job, bytes);
    if (job.mPieces.empty() || band.mRowBytes * band.mRows > kxTiffFile::kMaxSingleAllocationBytes)
      continue;
    if (direct && firstRow >= read.mFirstRow && firstRow + band.mRows <= read.mFirstRow + read.mRowCount)
    {
      job.mDirect = static_cast<uint8_t*>(read.mTarget) + (firstRow - read.mFirstRow) * targetRowBytes;
      job.mDoneRows = doneRows + (firstRow - read.mFirstRow);
    }
    // A tiled band decodes each tile whole before it takes its columns.
    bytes +=
      (job.mDirect ? 0 : band.mRowBytes * band.mRows) + (layout->mTiled ? job.mBlock.GetBytes() : 0);
    bands += job.mDirect ? 1 : 2;
    jobs.push_back(std::move(job));
  }
  if (!batch.Fits(bytes, bands))
    return false;
  batch.Reserve(*mCache, bytes, bands);
  for (kxTiffDecodeBatch::cJob& job : jobs)
  {
    // Cleared first: what the spare held is not copied when it grows.
    job.mStored = std::move(mCache->TakeSpare()->mData);
    job.mStored.clear();
    job.mStored.reserve(job.GetStoredBytes());
    job.mFile = fileBytes;
    batch.Add(std::move(job));
  }
  return true;
}

void kxTiffImageSource::DoReadBlock(const std::vector<cRowRead>& reads, const cRunner& run)
{
  std::vector<cSourceRead> ofThis;
  ofThis.reserve(reads.size());
  for (const cRowRead& read : reads)
    ofThis.push_back({this, read});
  ReadBlock(ofThis, run, GetBatchLimitBytes(),
            [](kxTiffImageSource& source) -> kxTiffImageSource& { return source; });
}

kxTiffImageSource::cSpans kxTiffImageSource::GatherSpans(
  const std::vector<cSourceRead>& reads, const cRunner& run,
  const std::function<kxTiffImageSource&(kxTiffImageSource&)>& use)
{
  cSpans found;
  std::vector<cSourceRead>& spans = found.mSpans;
  std::vector<std::size_t>& firstReads = found.mFirstReads;
  std::vector<bool>& whole = found.mWhole;
  std::vector<bool>& readEarly = found.mReadEarly;
  // A span is complete once the next read starts another one.
  auto readLast = [&] {
    if (spans.empty() || !readEarly.back())
      return;
    const cRowRead& span = spans.back().mRead;
    use(*spans.back().mSource)
      .ReadRows(span.mT, span.mC, span.mZ, span.mFirstRow, span.mRowCount, span.mTarget);
  };
  uint64_t bandHeight = 0;
  for (std::size_t k = 0; k < reads.size(); ++k)
  {
    const cRowRead& read = reads[k].mRead;
    kxTiffImageSource& source = *reads[k].mSource;
    if (!spans.empty() && bandHeight > 0 && spans.back().mSource == &source)
    {
      cRowRead& last = spans.back().mRead;
      const uint64_t end = last.mFirstRow + last.mRowCount;
      const uint64_t rowBytes = source.mModel.mGeometry.mSizeX * source.mElementSize;
      if (last.mT == read.mT && last.mC == read.mC && last.mZ == read.mZ && last.mTarget &&
          read.mTarget && end == read.mFirstRow &&
          (whole.back() || (end - 1) / bandHeight == read.mFirstRow / bandHeight) &&
          static_cast<uint8_t*>(last.mTarget) + last.mRowCount * rowBytes == read.mTarget)
      {
        last.mRowCount += read.mRowCount;
        continue;
      }
    }
    readLast();
    spans.push_back(reads[k]);
    firstReads.push_back(k);
    cOpenFile* file = nullptr;
    uint64_t page = 0;
    uint32_t sample = 0;
    const cPageLayout* layout = run ? use(source).LocatePage(read, file, page, sample) : nullptr;
    bandHeight = layout ? layout->mBandHeight : 0;
    whole.push_back(layout && source.IsStoredInPlace(*file, *layout));
    readEarly.push_back(whole.back() && (readEarly.empty() || readEarly.back()));
  }
  readLast();
  firstReads.push_back(reads.size());
  return found;
}

void kxTiffImageSource::ReadBlock(const std::vector<cSourceRead>& reads, const cRunner& run,
                                  uint64_t limitBytes,
                                  const std::function<kxTiffImageSource&(kxTiffImageSource&)>& use)
{
  // Reads of one plane whose rows and targets follow on from each other
  // and that share a strip or row of tiles are planned as one span, so that
  // whole strips and tiles can decode straight into the target; the reads
  // themselves are read as asked, those whose every row was decoded so left
  // out. Uncompressed rows that are the target's elements as stored make one
  // span across strips, read at once straight into the target.
  cSpans found = GatherSpans(reads, run, use);
  const std::vector<cSourceRead>& spans = found.mSpans;
  const std::vector<std::size_t>& firstReads = found.mFirstReads;
  const std::vector<bool>& whole = found.mWhole;
  const std::vector<bool>& readEarly = found.mReadEarly;
  std::vector<cRowRead> spanReads;
  spanReads.reserve(spans.size());
  for (const cSourceRead& span : spans)
    spanReads.push_back(span.mRead);
  // One mark per row of each span, set where the row was decoded into its target.
  std::vector<std::vector<uint8_t>> done(spans.size());
  kxTiffDecodeBatch::ReadInBatches(
    spanReads, run, limitBytes,
    [&](const cRowRead& span, kxTiffDecodeBatch& batch) {
      const std::size_t index = static_cast<std::size_t>(&span - spanReads.data());
      // Uncompressed: nothing to decode, and no member of a series to open
      // for it once more.
      if (whole[index])
        return true;
      std::vector<uint8_t>& marks = done[index];
      marks.assign(span.mRowCount, 0);
      return use(*spans[index].mSource).PlanDecode(span, batch, marks.data());
    },
    [&](const cRowRead& span) {
      const std::size_t index = static_cast<std::size_t>(&span - spanReads.data());
      kxTiffImageSource& source = *spans[index].mSource;
      if (readEarly[index])
        return;
      if (whole[index])
      {
        use(source).ReadRows(span.mT, span.mC, span.mZ, span.mFirstRow, span.mRowCount, span.mTarget);
        return;
      }
      const std::vector<uint8_t>& marks = done[index];
      for (std::size_t k = firstReads[index]; k < firstReads[index + 1]; ++k)
      {
        const cRowRead& read = reads[k].mRead;
        const uint64_t offset = read.mFirstRow - span.mFirstRow;
        if (marks.size() == span.mRowCount &&
            std::all_of(marks.begin() + static_cast<std::ptrdiff_t>(offset),
                        marks.begin() + static_cast<std::ptrdiff_t>(offset + read.mRowCount),
                        [](uint8_t mark) { return mark != 0; }))
          continue;
        use(source).ReadRows(read.mT, read.mC, read.mZ, read.mFirstRow, read.mRowCount, read.mTarget);
      }
    });
}

void kxTiffImageSource::DoReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow,
                                   uint64_t rowCount, void* target)
{
  uint64_t channelPlane = 0;
  uint32_t sample = 0;
  mModel.LocateChannel(c, channelPlane, sample);
  uint64_t plane = mModel.GetPlaneNumber(z, channelPlane, t);
  const kxTiffImageModel::cRun* run = mModel.FindRun(plane);
  if (!run)
    throw std::runtime_error(MissingPlane(z, c, t, "no page holds it"));
  // The plane's first channel: errors name the plane, not the sample.
  uint64_t planeC = c - sample;
  uint8_t* out = static_cast<uint8_t*>(target);
  if (mModel.mRawPlanes)
  {
    try
    {
      ReadRawRows(plane, sample, firstRow, rowCount, out);
    }
    catch (const cUndecodable&)
    {
      throw InputEnds(plane, z, planeC, t, mModel.mPlaneFiles[0]);
    }
    return;
  }
  uint64_t page = run->mFirstPage + (plane - run->mFirstPlane);
  const std::string& path = mModel.mPlaneFiles[run->mFile];
  cOpenFile* opened = nullptr;
  try
  {
    opened = &OpenFile(run->mFile);
  }
  catch (const cTooManyOpenFiles&)
  {
    throw;
  }
  catch (const std::runtime_error&)
  {
    throw std::runtime_error(MissingPlane(z, c, t, path + " cannot be read"));
  }
  cOpenFile& file = *opened;
  const cPageLayout* layout = nullptr;
  try
  {
    layout = &SelectPage(file, page, mModel.mChannelSamples[channelPlane]);
  }
  catch (const std::runtime_error& error)
  {
    throw std::runtime_error(MissingPlane(z, c, t, path + ": " + error.what()));
  }
  if (layout->mStored)
  {
    try
    {
      ReadStoredRows(file, *layout, sample, firstRow, rowCount, out);
    }
    catch (const cUndecodable&)
    {
      throw InputEnds(plane, z, planeC, t, path);
    }
    return;
  }
  try
  {
    ReadBandRows(file, page, *layout, sample, firstRow, rowCount, out);
  }
  catch (const cUndecodable&)
  {
    throw InputEnds(plane, z, planeC, t, path);
  }
}

void kxTiffImageSource::ReadBandRows(cOpenFile& file, uint64_t page, const cPageLayout& layout,
                                     uint32_t sample, uint64_t firstRow, uint64_t rowCount, uint8_t* out)
{
  uint32_t bits = layout.mRgba ? 8 : layout.mBits;
  uint16_t format = layout.mRgba ? SAMPLEFORMAT_UINT : layout.mFormat;
  uint64_t width = mModel.mGeometry.mSizeX;
  for (uint64_t r = 0; r < rowCount; ++r)
  {
    uint64_t row = firstRow + r;
    const kxTiffBandCache::cBand& band = GetBand(file, page, layout, sample, row);
    const uint8_t* source = band.mData.data() + (row - band.mFirstRow) * band.mRowBytes;
    uint32_t inBand = layout.mSeparate ? 0 : sample;
    ConvertRow(source, band.mSamples, inBand, bits, format, width, out + r * width * mElementSize);
  }
}
