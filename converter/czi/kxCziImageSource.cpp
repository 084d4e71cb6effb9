#include "kxCziImageSource.h"

#include <algorithm>
#include <cstring>
#include <set>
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
    if (it->second.mPlane == plane && it->second.mBottom <= row)
    {
      mCachedBytes -= it->second.mBytes.size();
      it = mCache.erase(it);
    }
    else
      ++it;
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
  DecodeInto(mDecoder, subblock, mCompressed, decoded.mBytes);
  decoded.mPlane = plane;
  decoded.mBottom = static_cast<uint64_t>(entry.mY - mImage.mOriginY) + entry.mHeight;
  decoded.mLastUse = ++mUseCount;
  mCachedBytes += stored;
  return mCache.emplace(subblock, std::move(decoded)).first->second.mBytes;
}

void kxCziImageSource::DecodeInto(kxCziZstdDecoder& decoder, uint32_t subblock,
                                  const std::vector<uint8_t>& compressed,
                                  std::vector<uint8_t>& decoded) const
{
  decoded.resize(GetStoredBytes(subblock));
  const std::string problem =
    decoder.Decode(mImage.mEntries[subblock].mCompression, compressed.data(), compressed.size(),
                   decoded.data(), decoded.size(), mImage.mSampleBytes);
  if (!problem.empty())
    throw std::runtime_error(Name(subblock) + " is damaged: " + problem);
}

uint64_t kxCziImageSource::GetBatchLimitBytes() const
{
  return std::max(mCacheBound / 2, GetMaxCompressedBytes(mLargestStoredBytes));
}

void kxCziImageSource::ReadBlock(const std::vector<cRowRead>& reads, const cRunner& run)
{
  const uint64_t planes = mImage.mDescription.mGeometry.mSizeZ;
  // The compressed subblocks the reads cross that are not decoded yet, as
  // many as the cache takes and the batch's compressed bytes allow; the
  // rest are decoded as the reads reach them.
  struct cItem
  {
    uint32_t mSubblock;
    uint64_t mPlane;
    std::vector<uint8_t> mCompressed;
    std::vector<uint8_t> mDecoded;
  };
  std::vector<cItem> items;
  std::set<uint32_t> planned;
  uint64_t decodedBytes = 0;
  uint64_t compressedBytes = 0;
  for (const cRowRead& read : reads)
  {
    if (read.mT >= mImage.mDescription.mGeometry.mSizeT || read.mZ >= planes ||
        read.mC >= mImage.mDescription.mGeometry.mSizeC || read.mRowCount == 0)
      continue;
    const uint64_t plane =
      (read.mT * mImage.mChannelPairs + read.mC / mImage.mSamples) * planes + read.mZ;
    Evict(plane, read.mFirstRow, 0);
    for (uint32_t subblock : FindSubblocks(plane, read.mFirstRow, read.mFirstRow + read.mRowCount))
    {
      const kxCziDirectory::cEntry& entry = mImage.mEntries[subblock];
      const uint64_t top = static_cast<uint64_t>(entry.mY - mImage.mOriginY);
      if (entry.mCompression == 0 || mCache.count(subblock) || planned.count(subblock) ||
          top >= read.mFirstRow + read.mRowCount || top + entry.mHeight <= read.mFirstRow)
        continue;
      const cLocation& location = Locate(subblock);
      const uint64_t stored = GetStoredBytes(subblock);
      if (mCachedBytes + decodedBytes + stored > mCacheBound ||
          compressedBytes + location.mSize > GetBatchLimitBytes())
        continue;
      planned.insert(subblock);
      decodedBytes += stored;
      compressedBytes += location.mSize;
      items.push_back({subblock, plane, {}, {}});
    }
  }
  for (cItem& item : items)
  {
    const cLocation& location = mLocations[item.mSubblock];
    item.mCompressed.resize(location.mSize);
    mFile->Read(location.mOffset, item.mCompressed.data(), location.mSize, "a subblock's pixels");
  }
  run(items.size(), [this, &items](std::size_t i) {
    kxCziZstdDecoder decoder;
    DecodeInto(decoder, items[i].mSubblock, items[i].mCompressed, items[i].mDecoded);
    items[i].mCompressed = std::vector<uint8_t>();
  });
  for (cItem& item : items)
  {
    const kxCziDirectory::cEntry& entry = mImage.mEntries[item.mSubblock];
    cDecoded decoded;
    decoded.mBytes = std::move(item.mDecoded);
    decoded.mPlane = item.mPlane;
    decoded.mBottom = static_cast<uint64_t>(entry.mY - mImage.mOriginY) + entry.mHeight;
    decoded.mLastUse = ++mUseCount;
    mCachedBytes += decoded.mBytes.size();
    mCache.emplace(item.mSubblock, std::move(decoded));
  }
  for (const cRowRead& read : reads)
    ReadRows(read.mT, read.mC, read.mZ, read.mFirstRow, read.mRowCount, read.mTarget);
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
    // The buffers of a subblock decoded alone (compressed bytes and the
    // decoder's packed bytes, kept for the next), and a batch: its
    // compressed bytes and each decoding thread's packed bytes of the
    // subblocks it decodes, at most as many as the cache takes.
    uint64_t alone = 0;
    overflows = overflows || __builtin_mul_overflow(mLargestStoredBytes, uint64_t{3}, &alone) ||
                __builtin_add_overflow(bound, alone + (uint64_t{1} << 20), &bound) ||
                __builtin_add_overflow(bound, GetBatchLimitBytes() + mCacheBound, &bound);
  }
  return overflows ? UINT64_MAX : bound;
}
