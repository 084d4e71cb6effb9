#include "kxCziImageSource.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "kxCziFile.h"

namespace
{
// Bytes of a subblock segment's fixed header before its directory entry.
constexpr uint64_t kSubblockFixedBytes = 16;
// Header bytes of a subblock segment at the least, before its metadata.
constexpr uint64_t kSubblockHeaderBytes = 256;
// Planes the writer reads in turn for one band: a chunk's depth.
constexpr uint64_t kPlanesPerBand = 16;

// Compressed data larger than this for a subblock's pixels is damage: zstd
// never grows data by that much.
uint64_t GetMaxCompressedBytes(uint64_t stored)
{
  return 2 * stored + (1ull << 20);
}
} // namespace

kxCziImageSource::kxCziImageSource(std::unique_ptr<kxCziFile> file, kxCziImage image)
  : mFile(std::move(file)), mImage(std::move(image)),
    mElementSize(kxGetElementSize(mImage.mDescription.mGeometry.mType)),
    mLocations(mImage.mEntries.size())
{
  uint64_t planeBytes = 0;
  uint64_t tallest = 1;
  for (const kxCziDirectory::cEntry& entry : mImage.mEntries)
    tallest = std::max<uint64_t>(tallest, entry.mHeight);
  // Bands no lower than a quarter of the tallest subblock, so that each
  // subblock is listed in a few bands at most.
  mBandRows = std::max(kMinBandRows, (tallest + 3) / 4);
  mBands.resize(mImage.mPlanes.size());
  for (size_t p = 0; p < mImage.mPlanes.size(); ++p)
  {
    uint64_t compressed = 0;
    for (uint32_t subblock : mImage.mPlanes[p])
    {
      const kxCziDirectory::cEntry& entry = mImage.mEntries[subblock];
      const uint64_t top = static_cast<uint64_t>(entry.mY - mImage.mOriginY);
      for (uint64_t band = top / mBandRows; band <= (top + entry.mHeight - 1) / mBandRows; ++band)
        mBands[p].emplace_back(band, subblock);
      mLargestStoredBytes = std::max(mLargestStoredBytes, GetStoredBytes(subblock));
      mWidestRowBytes = std::max(mWidestRowBytes, mImage.GetRowBytes(entry.mWidth));
      if (entry.mCompression != 0)
        compressed += GetStoredBytes(subblock);
    }
    planeBytes = std::max(planeBytes, compressed);
    std::sort(mBands[p].begin(), mBands[p].end());
  }
  const uint64_t planes = std::min(kPlanesPerBand, mImage.mDescription.mGeometry.mSizeZ);
  mImage.mPlanes.clear();
  mCacheBound = std::min(kCacheBytes, planes * planeBytes);
  if (planeBytes > 0)
    mCacheBound = std::max(mCacheBound, mLargestStoredBytes);
}

kxCziImageSource::~kxCziImageSource() = default;

const kxImageGeometry& kxCziImageSource::GetGeometry() const
{
  return mImage.mDescription.mGeometry;
}

uint64_t kxCziImageSource::GetStoredBytes(uint32_t subblock) const
{
  const kxCziDirectory::cEntry& entry = mImage.mEntries[subblock];
  return mImage.GetRowBytes(entry.mStoredWidth) * entry.mStoredHeight;
}

std::string kxCziImageSource::Name(uint32_t subblock) const
{
  const std::string& name = mImage.mDescription.mName;
  return mFile->GetPath() + ": subblock at byte " +
         std::to_string(mImage.mEntries[subblock].mFilePosition) +
         (name.empty() ? "" : " of image " + name);
}

const std::vector<uint32_t>& kxCziImageSource::FindSubblocks(uint64_t plane, uint64_t firstRow,
                                                             uint64_t lastRow)
{
  const std::vector<std::pair<uint64_t, uint32_t>>& bands = mBands[plane];
  const uint64_t first = firstRow / mBandRows;
  const uint64_t last = (lastRow - 1) / mBandRows;
  mFound.clear();
  for (auto it = std::lower_bound(bands.begin(), bands.end(), std::make_pair(first, uint32_t{0}));
       it != bands.end() && it->first <= last; ++it)
    mFound.push_back(it->second);
  // Subblocks crossing several bands once each, in the file's order.
  if (first != last)
  {
    std::sort(mFound.begin(), mFound.end());
    mFound.erase(std::unique(mFound.begin(), mFound.end()), mFound.end());
  }
  return mFound;
}

const kxCziImageSource::cLocation& kxCziImageSource::Locate(uint32_t subblock)
{
  cLocation& location = mLocations[subblock];
  if (location.mKnown)
    return location;
  const kxCziDirectory::cEntry& entry = mImage.mEntries[subblock];
  const kxCziFile::cSegment segment =
    mFile->ReadSegment(entry.mFilePosition, "ZISRAWSUBBLOCK", "a subblock");
  uint8_t head[kSubblockFixedBytes + kxCziDirectory::kEntryBytes];
  if (segment.mDataSize < sizeof(head))
    throw std::runtime_error(Name(subblock) + " is damaged: its header is cut short");
  mFile->Read(segment.mDataOffset, head, sizeof(head), "a subblock header");
  int32_t metadataBytes;
  int64_t dataBytes;
  int32_t dimensions;
  std::memcpy(&metadataBytes, head, 4);
  std::memcpy(&dataBytes, head + 8, 8);
  std::memcpy(&dimensions, head + kSubblockFixedBytes + 28, 4);
  if (metadataBytes < 0 || dataBytes < 0 || dimensions < 0 ||
      static_cast<uint32_t>(dimensions) > kxCziDirectory::kMaxDimensions)
    throw std::runtime_error(Name(subblock) + " is damaged: its header gives impossible sizes");
  const uint64_t headerBytes =
    std::max(kSubblockHeaderBytes, kSubblockFixedBytes + kxCziDirectory::kEntryBytes +
                                     kxCziDirectory::kDimensionBytes * static_cast<uint64_t>(dimensions));
  const uint64_t start = headerBytes + static_cast<uint64_t>(metadataBytes);
  const uint64_t size = static_cast<uint64_t>(dataBytes);
  if (start > segment.mDataSize || size > segment.mDataSize - start)
    throw std::runtime_error(Name(subblock) + " is damaged: its pixels end beyond its segment");
  const uint64_t stored = GetStoredBytes(subblock);
  if (entry.mCompression == 0 && size < stored)
    throw std::runtime_error(Name(subblock) + " is cut short: " + std::to_string(size) +
                             " bytes of pixels instead of " + std::to_string(stored));
  if (entry.mCompression != 0 && size > GetMaxCompressedBytes(stored))
    throw std::runtime_error(Name(subblock) + " is damaged: " + std::to_string(size) +
                             " compressed bytes for " + std::to_string(stored) + " bytes of pixels");
  location.mOffset = segment.mDataOffset + start;
  location.mSize = size;
  location.mKnown = true;
  return location;
}

void kxCziImageSource::Evict(uint64_t plane, uint64_t row, uint64_t incoming)
{
  for (auto it = mCache.begin(); it != mCache.end();)
  {
    if (it->second.mPlane == plane && it->second.mBottom <= row)
    {
      mCachedBytes -= it->second.mBytes.size();
      it = mCache.erase(it);
    }
    else
      ++it;
  }
  while (!mCache.empty() && mCachedBytes + incoming > mCacheBound)
  {
    auto oldest = mCache.begin();
    for (auto it = mCache.begin(); it != mCache.end(); ++it)
      if (it->second.mLastUse < oldest->second.mLastUse)
        oldest = it;
    mCachedBytes -= oldest->second.mBytes.size();
    mCache.erase(oldest);
  }
}

const std::vector<uint8_t>& kxCziImageSource::Decode(uint32_t subblock, uint64_t plane)
{
  auto found = mCache.find(subblock);
  if (found != mCache.end())
  {
    found->second.mLastUse = ++mUseCount;
    return found->second.mBytes;
  }
  const kxCziDirectory::cEntry& entry = mImage.mEntries[subblock];
  const cLocation& location = Locate(subblock);
  const uint64_t stored = GetStoredBytes(subblock);
  Evict(plane, 0, stored);
  mCompressed.resize(location.mSize);
  mFile->Read(location.mOffset, mCompressed.data(), location.mSize, "a subblock's pixels");
  cDecoded decoded;
  decoded.mBytes.resize(stored);
  const std::string problem = mDecoder.Decode(entry.mCompression, mCompressed.data(), location.mSize,
                                              decoded.mBytes.data(), stored, mImage.mSampleBytes);
  if (!problem.empty())
    throw std::runtime_error(Name(subblock) + " is damaged: " + problem);
  decoded.mPlane = plane;
  decoded.mBottom = static_cast<uint64_t>(entry.mY - mImage.mOriginY) + entry.mHeight;
  decoded.mLastUse = ++mUseCount;
  mCachedBytes += stored;
  return mCache.emplace(subblock, std::move(decoded)).first->second.mBytes;
}

void kxCziImageSource::ReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow, uint64_t rowCount,
                                void* target)
{
  const kxImageGeometry& geometry = mImage.mDescription.mGeometry;
  if (t >= geometry.mSizeT || c >= geometry.mSizeC || z >= geometry.mSizeZ ||
      firstRow > geometry.mSizeY || rowCount > geometry.mSizeY - firstRow)
    throw std::runtime_error(mFile->GetPath() + ": rows outside the image asked for");
  const uint64_t pair = c / mImage.mSamples;
  const uint64_t component = c % mImage.mSamples;
  const uint64_t plane = (t * mImage.mChannelPairs + pair) * geometry.mSizeZ + z;
  auto* output = static_cast<uint8_t*>(target);
  std::memset(output, 0, rowCount * geometry.mSizeX * mElementSize);
  if (rowCount == 0)
    return;
  Evict(plane, firstRow, 0);
  const uint64_t lastRow = firstRow + rowCount;
  for (uint32_t subblock : FindSubblocks(plane, firstRow, lastRow))
  {
    const kxCziDirectory::cEntry& entry = mImage.mEntries[subblock];
    const uint64_t top = static_cast<uint64_t>(entry.mY - mImage.mOriginY);
    const uint64_t bottom = top + entry.mHeight;
    if (top >= lastRow || bottom <= firstRow)
      continue;
    const uint64_t from = std::max(firstRow, top);
    const uint64_t to = std::min(lastRow, bottom);
    const uint64_t rowBytes = mImage.GetRowBytes(entry.mWidth);
    const uint8_t* rows = nullptr;
    if (entry.mCompression == 0)
    {
      const cLocation& location = Locate(subblock);
      mRows.resize((to - from) * rowBytes);
      mFile->Read(location.mOffset + (from - top) * rowBytes, mRows.data(), mRows.size(),
                  "a subblock's pixels");
      rows = mRows.data();
    }
    else
      rows = Decode(subblock, plane).data() + (from - top) * rowBytes;
    const uint64_t left = static_cast<uint64_t>(entry.mX - mImage.mOriginX);
    for (uint64_t row = from; row < to; ++row)
    {
      const uint8_t* source = rows + (row - from) * rowBytes;
      uint8_t* destination = output + ((row - firstRow) * geometry.mSizeX + left) * mElementSize;
      if (mImage.mSamples == 1)
      {
        std::memcpy(destination, source, rowBytes);
        continue;
      }
      // BGR samples: red is the last.
      const uint64_t sample = mImage.mSamples - 1 - component;
      for (uint64_t x = 0; x < entry.mWidth; ++x)
        std::memcpy(destination + x * mElementSize,
                    source + (x * mImage.mSamples + sample) * mElementSize, mElementSize);
    }
  }
}

uint64_t kxCziImageSource::GetReadMemoryBound(uint64_t rowsPerRead) const
{
  // Saturates: a damaged directory may claim subblocks of any size, and the
  // memory check must refuse them rather than see a wrapped small figure.
  uint64_t bound = 0;
  uint64_t rows = 0;
  bool overflows = __builtin_mul_overflow(mWidestRowBytes, rowsPerRead, &rows) ||
                   __builtin_add_overflow(mCacheBound, rows, &bound);
  if (mCacheBound > 0)
  {
    uint64_t buffers = 0;
    overflows = overflows || __builtin_mul_overflow(mLargestStoredBytes, uint64_t{3}, &buffers) ||
                __builtin_add_overflow(bound, buffers + (1ull << 20), &bound);
  }
  return overflows ? UINT64_MAX : bound;
}
