/*
 * Serves the rows of one arranged CZI image, painted from its subblocks onto a canvas that is zero
 * where none lies. The constructor checks each subblock and sorts them into bands of rows, through
 * which both ways of reading find theirs. DoReadRows paints on the calling thread in the file's
 * order, so that later subblocks overwrite earlier ones; DoReadBlock plans a task per subblock for
 * the workers, and places only what no later subblock covers, which gives the same pixels in
 * whatever order the tasks run. The cache of decoded subblocks is touched by the reading thread
 * alone.
 */
#include "kxCziImageSource.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "kxCziCompression.h"
#include "kxCziFile.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "CZI samples are copied in little-endian order");

namespace
{
// Planes the writer reads in turn for one band: a chunk's depth.
constexpr uint64_t kPlanesPerBand = 16;

// Compressed data larger than this for a subblock's pixels is damage: zstd
// never grows data by that much.
uint64_t GetMaxCompressedBytes(uint64_t stored)
{
  // For 1 MiB of pixels the limit is 2 + 1 = 3 MiB; the fixed part leaves room for the overhead of
  // tiny subblocks.
  return 2 * stored + (1ull << 20);
}

} // namespace

// One subblock of a block of reads: the reads it crosses, and the later
// subblocks that cover some of its pixels.
struct kxCziImageSource::cTask
{
  uint32_t mSubblock = 0;
  uint64_t mPlane = 0;
  std::vector<std::size_t> mReads;
  std::vector<uint32_t> mCovers;
  // Decoded through the cache: by the task when mDecoded is sized, else
  // by the reading thread; placed by the reading thread.
  bool mCached = false;
  std::vector<uint8_t> mDecoded;
  bool mPacked = false;
};

// A block of reads: a task for each subblock they cross, the rows each
// plane's reads span, the reads their subblocks leave partly uncovered
// (zeroed first), and the tasks the workers run, in their order.
struct kxCziImageSource::cPlan
{
  std::vector<cTask> mTasks;
  // By plane: the first row and the row past the last that the block's reads take from it.
  std::unordered_map<uint64_t, std::pair<uint64_t, uint64_t>> mSpans;
  std::vector<std::size_t> mGaps;
  std::vector<std::size_t> mDecoding;
};

kxCziImageSource::kxCziImageSource(std::unique_ptr<kxCziFile> file, kxCziImage image)
  : mFile(std::move(file)), mImage(std::move(image)),
    mElementSize(kxGetElementSize(mImage.mDescription.mGeometry.mType))
{
  // Each subblock is checked before any pixels are read, so an image with one that cannot be found
  // or has an impossible size fails at opening, not half way through the reading.
  if (!mImage.mProblems.empty())
    throw std::runtime_error(mImage.mProblems.front().second);
  for (uint32_t subblock = 0; subblock < mImage.mEntries.size(); ++subblock)
    CheckPixels(subblock);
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
      // A subblock is listed in each band its rows touch: with bands of 512 rows, one from row
      // 1000 to 1099 goes into bands 1 and 2.
      for (uint64_t band = top / mBandRows; band <= (top + entry.mHeight - 1) / mBandRows; ++band)
        mBands[p].emplace_back(band, subblock);
      mLargestStoredBytes = std::max(mLargestStoredBytes, GetStoredBytes(subblock));
      mWidestRowBytes = std::max(mWidestRowBytes, mImage.GetRowBytes(entry.mWidth));
      // Uncompressed subblocks are read from the file by the rows needed and never enter the
      // cache, so they do not count towards its size.
      if (entry.mCompression != kxCziCompression::kUncompressed)
        compressed += GetStoredBytes(subblock);
    }
    planeBytes = std::max(planeBytes, compressed);
    // FindSubblocks searches by band, and within a band needs the subblocks in the file's order.
    std::sort(mBands[p].begin(), mBands[p].end());
  }
  const uint64_t planes = std::min(kPlanesPerBand, mImage.mDescription.mGeometry.mSizeZ);
  // The bands have replaced these lists; from here on a plane's number is an index into mBands.
  mImage.mPlanes.clear();
  // Room for the decoded subblocks of the plane with the most compressed pixels, times up to 16
  // planes, but no more than kCacheBytes. The largest subblock must fit in any case, hence the
  // maximum below. The bound stays 0 when nothing is compressed, and GetReadMemoryBound relies on
  // that.
  mCacheBound = std::min(kCacheBytes, planes * planeBytes);
  if (planeBytes > 0)
    mCacheBound = std::max(mCacheBound, mLargestStoredBytes);
  mCache = kxLruCache<uint32_t, cDecoded>(mCacheBound);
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

// Finds the subblocks whose bands meet rows firstRow to lastRow - 1, which must hold at least one
// row: lastRow 0 would wrap. With bands of 512, rows 500 to 519 span bands 0 and 1. Some subblocks
// may miss the rows themselves, as bands are coarser, so callers test each. The result is mFound,
// overwritten by the next call.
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

// Raw pixels need at least their full size, and bytes beyond it are ignored. Compressed data has
// just an upper limit, which bounds the buffers that Decode and ReserveSlots allocate for it.
void kxCziImageSource::CheckPixels(uint32_t subblock) const
{
  const uint64_t size = mImage.mLocations[subblock].mSize;
  const uint64_t stored = GetStoredBytes(subblock);
  if (mImage.mEntries[subblock].mCompression == kxCziCompression::kUncompressed && size < stored)
    throw std::runtime_error(Name(subblock) + " is cut short: " + std::to_string(size) +
                             " bytes of pixels instead of " + std::to_string(stored));
  if (mImage.mEntries[subblock].mCompression != kxCziCompression::kUncompressed &&
      size > GetMaxCompressedBytes(stored))
    throw std::runtime_error(Name(subblock) + " is damaged: " + std::to_string(size) +
                             " compressed bytes for " + std::to_string(stored) + " bytes of pixels");
}

// Drops the plane's cached subblocks that end at or above `row`, which suits rows read downwards;
// one needed again later is decoded again. Then it makes room for `incoming` bytes. Row 0 drops
// none, as each ends below it, and so just makes room.
void kxCziImageSource::Evict(uint64_t plane, uint64_t row, uint64_t incoming)
{
  mCache.EraseIf([plane, row](uint32_t, const cDecoded& decoded) {
    return decoded.mPlane == plane && decoded.mBottom <= row;
  });
  mCache.MakeRoom(incoming);
}

// For the reading thread only: it uses the cache and the shared mCompressed. The reference points
// into the cache, so its rows must be placed before the cache changes again.
const kxCziImageSource::cDecoded& kxCziImageSource::Decode(uint32_t subblock, uint64_t plane)
{
  if (const cDecoded* found = mCache.Find(subblock))
    return *found;
  const cLocation& location = mImage.mLocations[subblock];
  const uint64_t stored = GetStoredBytes(subblock);
  Evict(plane, 0, stored);
  mCompressed.resize(location.mSize);
  mFile->Read(location.mOffset, mCompressed.data(), location.mSize, "a subblock's pixels");
  std::vector<uint8_t> bytes(stored);
  const bool packed = DecodeInto(subblock, mCompressed.data(), mCompressed.size(), bytes.data());
  ++mDecodeCounts.mOnReadingThread;
  return Keep(subblock, plane, std::move(bytes), packed);
}

const kxCziImageSource::cDecoded& kxCziImageSource::Keep(uint32_t subblock, uint64_t plane,
                                                         std::vector<uint8_t> bytes, bool packed)
{
  const kxCziDirectory::cEntry& entry = mImage.mEntries[subblock];
  cDecoded decoded;
  decoded.mBytes = std::move(bytes);
  decoded.mPacked = packed;
  decoded.mPlane = plane;
  decoded.mBottom = static_cast<uint64_t>(entry.mY - mImage.mOriginY) + entry.mHeight;
  // Taken before the move: arguments are evaluated in no fixed order, so the vector could already
  // be emptied when its size is asked.
  const uint64_t size = decoded.mBytes.size();
  return mCache.Insert(subblock, std::move(decoded), size);
}

// Changes no member and writes to the given buffer alone, so that several workers can call it at
// once. `decoded` must hold GetStoredBytes(subblock) bytes. The result tells whether they are
// packed, which PlaceRow must know to read them.
bool kxCziImageSource::DecodeInto(uint32_t subblock, const uint8_t* compressed, uint64_t size,
                                  uint8_t* decoded) const
{
  bool packed = false;
  // Images of refused compressions are never opened: every compression
  // here has a decoder.
  const int32_t compression = mImage.mEntries[subblock].mCompression;
  const kxCziCompression::cDecoder decode = kxCziCompression::GetDecoder(compression);
  const std::string problem =
    decode ? decode(compressed, size, decoded, GetStoredBytes(subblock), mImage.mSampleBytes, packed)
           : "compression " + std::to_string(compression) + " is not zstd";
  if (!problem.empty())
    throw std::runtime_error(Name(subblock) + " is damaged: " + problem);
  return packed;
}

// Copies `count` samples of one component from a row of the subblock to consecutive elements of
// `target`. `row` and `column` count within the subblock, and mFirstRow is the row its data begins
// with. In a BGR subblock 100 wide with data from row 0, the red (component 0) of row 2, column 5
// is sample (2 * 100 + 5) * 3 + 2 = 617.
void kxCziImageSource::PlaceRow(uint32_t subblock, const cPixels& pixels, uint64_t component,
                                uint64_t row, uint64_t column, uint64_t count, uint8_t* target) const
{
  const kxCziDirectory::cEntry& entry = mImage.mEntries[subblock];
  const uint64_t samples = mImage.mSamples;
  // BGR samples: red is the last.
  const uint64_t first =
    ((row - pixels.mFirstRow) * entry.mWidth + column) * samples + samples - 1 - component;
  if (pixels.mPacked)
  {
    // All low bytes of the subblock first, then all high bytes.
    const uint8_t* low = pixels.mData + first;
    // The offset spans the whole subblock, so packed pixels must come as a full subblock starting
    // at row 0. In a Gray16 subblock of 100 by 50, pixel 7 has its low byte at 7 and its high byte
    // at 5007.
    const uint8_t* high = low + static_cast<uint64_t>(entry.mWidth) * entry.mHeight * samples;
    if (samples == 1)
    {
      uint64_t x = 0;
#ifdef __SSE2__
      // Sixteen pixels at a time: the unpacked bytes are the pixels.
      for (; x + 16 <= count; x += 16)
      {
        // Interleaving puts each low byte ahead of its high byte, which makes a little-endian
        // 16-bit value: 16 bytes read from each half become 32 written.
        const __m128i lows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low + x));
        const __m128i highs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 2 * x), _mm_unpacklo_epi8(lows, highs));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 2 * x + 16), _mm_unpackhi_epi8(lows, highs));
      }
#endif
      for (; x < count; ++x)
      {
        const uint16_t value = static_cast<uint16_t>(low[x] | high[x] << 8);
        std::memcpy(target + 2 * x, &value, 2);
      }
      return;
    }
    for (uint64_t x = 0; x < count; ++x)
    {
      const uint16_t value = static_cast<uint16_t>(low[x * samples] | high[x * samples] << 8);
      std::memcpy(target + 2 * x, &value, 2);
    }
    return;
  }
  const uint8_t* source = pixels.mData + first * mElementSize;
  if (samples == 1)
  {
    std::memcpy(target, source, count * mElementSize);
    return;
  }
  for (uint64_t x = 0; x < count; ++x)
    std::memcpy(target + x * mElementSize, source + x * samples * mElementSize, mElementSize);
}

// Must number planes as ListPlanes does for the image. The three channels of a BGR pair share one
// plane: c 4 is pair 1, component 1, so one decoded subblock serves R, G and B.
uint64_t kxCziImageSource::GetPlane(uint64_t t, uint64_t c, uint64_t z) const
{
  const kxImageGeometry& geometry = mImage.mDescription.mGeometry;
  return (t * mImage.mChannelPairs + c / mImage.mSamples) * geometry.mSizeZ + z;
}

// Places the part of the subblock that the read takes and no later subblock covers. Two tasks thus
// never write the same pixel of a read, and the outcome does not hang on which finishes first.
// FindCovers must have run.
void kxCziImageSource::PlaceVisible(const cTask& task, const cPixels& pixels, const cRowRead& read) const
{
  const kxCziDirectory::cEntry& entry = mImage.mEntries[task.mSubblock];
  const uint64_t top = static_cast<uint64_t>(entry.mY - mImage.mOriginY);
  const int64_t left = entry.mX - mImage.mOriginX;
  const uint64_t rowBytes = mImage.mDescription.mGeometry.mSizeX * mElementSize;
  // Columns of the subblock that later subblocks cover in a row, sorted.
  std::vector<std::pair<int64_t, int64_t>> covered;
  const uint64_t from = std::max(read.mFirstRow, top);
  const uint64_t to = std::min(read.mFirstRow + read.mRowCount, top + entry.mHeight);
  for (uint64_t row = from; row < to; ++row)
  {
    uint8_t* target = static_cast<uint8_t*>(read.mTarget) + (row - read.mFirstRow) * rowBytes +
                      static_cast<uint64_t>(left) * mElementSize;
    covered.clear();
    for (uint32_t cover : task.mCovers)
    {
      const kxCziDirectory::cEntry& later = mImage.mEntries[cover];
      // Entries are in file coordinates, so the row is moved back by the origin; the spans are
      // clipped to the subblock's own columns.
      const int64_t y = static_cast<int64_t>(row) + mImage.mOriginY;
      if (later.mY <= y && y < later.mY + later.mHeight)
        covered.emplace_back(std::max<int64_t>(later.mX - entry.mX, 0),
                             std::min<int64_t>(later.mX + later.mWidth - entry.mX, entry.mWidth));
    }
    std::sort(covered.begin(), covered.end());
    int64_t column = 0;
    // An empty span at the right edge, appended after sorting, makes the loop place what lies past
    // the last cover. With width 100 and covers 20 to 40 and 30 to 60, columns 0 to 19 and 60 to
    // 99 are placed.
    covered.emplace_back(entry.mWidth, entry.mWidth);
    for (const std::pair<int64_t, int64_t>& span : covered)
    {
      if (span.first > column)
        PlaceRow(task.mSubblock, pixels, read.mC % mImage.mSamples, row - top,
                 static_cast<uint64_t>(column), static_cast<uint64_t>(span.first - column),
                 target + static_cast<uint64_t>(column) * mElementSize);
      column = std::max(column, span.second);
    }
  }
}

// Runs on a worker, hence ReadShared and the slot's buffers in place of Read and the members. A
// subblock meant for the cache is only decoded here and left to PlaceCached. Returns whether a
// subblock was decoded, for the count in DoReadBlock.
bool kxCziImageSource::RunTask(cTask& task, kxTaskSlots::cSlot& slot,
                               const std::vector<cRowRead>& reads) const
{
  const uint32_t subblock = task.mSubblock;
  const kxCziDirectory::cEntry& entry = mImage.mEntries[subblock];
  const cLocation& location = mImage.mLocations[subblock];
  if (entry.mCompression == kxCziCompression::kUncompressed)
  {
    // The rows each read takes, as stored.
    const uint64_t top = static_cast<uint64_t>(entry.mY - mImage.mOriginY);
    const uint64_t rowBytes = mImage.GetRowBytes(entry.mWidth);
    for (std::size_t index : task.mReads)
    {
      const cRowRead& read = reads[index];
      const uint64_t from = std::max(read.mFirstRow, top);
      const uint64_t to = std::min(read.mFirstRow + read.mRowCount, top + entry.mHeight);
      mFile->ReadShared(location.mOffset + (from - top) * rowBytes, slot.mStored.data(),
                        (to - from) * rowBytes, "a subblock's pixels");
      PlaceVisible(task, {slot.mStored.data(), from - top, false}, read);
    }
    return false;
  }
  mFile->ReadShared(location.mOffset, slot.mStored.data(), location.mSize, "a subblock's pixels");
  if (task.mCached)
  {
    task.mPacked = DecodeInto(subblock, slot.mStored.data(), location.mSize, task.mDecoded.data());
    return true;
  }
  const bool packed = DecodeInto(subblock, slot.mStored.data(), location.mSize, slot.mDecoded.data());
  for (std::size_t index : task.mReads)
    PlaceVisible(task, {slot.mDecoded.data(), 0, packed}, reads[index]);
  return true;
}

// Turns the reads into one task per subblock, however many reads cross it, so that a block decodes
// it once. Also notes the row span of each plane and the reads that need zeroing.
void kxCziImageSource::PlanTasks(const std::vector<cRowRead>& reads, cPlan& plan)
{
  const kxImageGeometry& geometry = mImage.mDescription.mGeometry;
  std::unordered_map<uint32_t, std::size_t> taskOf;
  std::vector<std::pair<int64_t, int64_t>> columns;
  for (std::size_t k = 0; k < reads.size(); ++k)
  {
    const cRowRead& read = reads[k];
    if (read.mRowCount == 0)
      continue;
    const uint64_t plane = GetPlane(read.mT, read.mC, read.mZ);
    const uint64_t lastRow = read.mFirstRow + read.mRowCount;
    auto span = plan.mSpans.emplace(plane, std::make_pair(read.mFirstRow, lastRow)).first;
    span->second.first = std::min(span->second.first, read.mFirstRow);
    span->second.second = std::max(span->second.second, lastRow);
    columns.clear();
    for (uint32_t subblock : FindSubblocks(plane, read.mFirstRow, lastRow))
    {
      const kxCziDirectory::cEntry& entry = mImage.mEntries[subblock];
      const uint64_t top = static_cast<uint64_t>(entry.mY - mImage.mOriginY);
      if (top >= lastRow || top + entry.mHeight <= read.mFirstRow)
        continue;
      auto inserted = taskOf.emplace(subblock, plan.mTasks.size());
      if (inserted.second)
      {
        plan.mTasks.emplace_back();
        plan.mTasks.back().mSubblock = subblock;
        plan.mTasks.back().mPlane = plane;
      }
      plan.mTasks[inserted.first->second].mReads.push_back(k);
      // Only a subblock that fills all the read's rows counts here. One that fills some of them
      // may leave the read to be zeroed, which can be needless but never misses a hole.
      if (top <= read.mFirstRow && top + entry.mHeight >= lastRow)
        columns.emplace_back(entry.mX - mImage.mOriginX, entry.mX - mImage.mOriginX + entry.mWidth);
    }
    std::sort(columns.begin(), columns.end());
    // Walks the spans from the left and stops growing at the first hole: with 300 columns, spans 0
    // to 100 and 120 to 300 leave it at 100, a gap.
    int64_t covered = 0;
    for (const std::pair<int64_t, int64_t>& span : columns)
      if (span.first <= covered)
        covered = std::max(covered, span.second);
    if (covered < static_cast<int64_t>(geometry.mSizeX))
      plan.mGaps.push_back(k);
  }
}

// Gives each task the higher-numbered subblocks of its plane that overlap it: the file's order
// decides, as in DoReadRows. Looking among the tasks is enough, since a subblock without one
// reaches none of the rows read.
void kxCziImageSource::FindCovers(std::vector<cTask>& tasks) const
{
  // Sorted by their left column, a subblock can only meet those that start
  // before it ends.
  std::vector<std::size_t> order(tasks.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  auto leftOf = [&](std::size_t i) { return mImage.mEntries[tasks[i].mSubblock].mX; };
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::make_pair(tasks[a].mPlane, leftOf(a)) < std::make_pair(tasks[b].mPlane, leftOf(b));
  });
  for (std::size_t i = 0; i < order.size(); ++i)
  {
    cTask& a = tasks[order[i]];
    const kxCziDirectory::cEntry& first = mImage.mEntries[a.mSubblock];
    for (std::size_t j = i + 1; j < order.size(); ++j)
    {
      cTask& b = tasks[order[j]];
      const kxCziDirectory::cEntry& second = mImage.mEntries[b.mSubblock];
      if (b.mPlane != a.mPlane || second.mX >= first.mX + first.mWidth)
        break;
      if (second.mY >= first.mY + first.mHeight || first.mY >= second.mY + second.mHeight)
        continue;
      if (a.mSubblock < b.mSubblock)
        a.mCovers.push_back(b.mSubblock);
      else
        b.mCovers.push_back(a.mSubblock);
    }
  }
}

void kxCziImageSource::ChooseCached(cPlan& plan)
{
  // Subblocks decoded again for each block would cost more than twice
  // their decoding go through the cache; those the cache cannot take now
  // are decoded by the reading thread as they are placed.
  uint64_t decodedBytes = 0;
  for (cTask& task : plan.mTasks)
  {
    const kxCziDirectory::cEntry& entry = mImage.mEntries[task.mSubblock];
    const std::pair<uint64_t, uint64_t>& span = plan.mSpans[task.mPlane];
    // A subblock of 1024 rows goes through the cache when the block reads 256 rows of its plane,
    // but not at 512, where 1024 <= 2 * 512.
    if (entry.mCompression == kxCziCompression::kUncompressed ||
        entry.mHeight <= 2 * (span.second - span.first))
      continue;
    task.mCached = true;
    Evict(task.mPlane, span.first, 0);
    const uint64_t stored = GetStoredBytes(task.mSubblock);
    if (!mCache.Contains(task.mSubblock) && mCache.GetBytes() + decodedBytes + stored <= mCacheBound)
    {
      // A sized buffer marks the task for a worker. Its bytes are added up here because the
      // cache's own count does not hold them yet.
      task.mDecoded.resize(stored);
      decodedBytes += stored;
    }
  }
  // Largest first, so that no worker is left with a long one at the end.
  for (std::size_t i = 0; i < plan.mTasks.size(); ++i)
    if (!plan.mTasks[i].mCached || !plan.mTasks[i].mDecoded.empty())
      plan.mDecoding.push_back(i);
  std::stable_sort(plan.mDecoding.begin(), plan.mDecoding.end(), [&](std::size_t a, std::size_t b) {
    return GetStoredBytes(plan.mTasks[a].mSubblock) > GetStoredBytes(plan.mTasks[b].mSubblock);
  });
}

// Sizes the slots for the largest need among the tasks, since a slot may serve any of them. Cached
// tasks need no decoded buffer there, as they bring their own.
void kxCziImageSource::ReserveSlots(const cPlan& plan, const std::vector<cRowRead>& reads)
{
  uint64_t storedBytes = 1;
  uint64_t decodedBytes = 0;
  for (std::size_t i : plan.mDecoding)
  {
    const cTask& task = plan.mTasks[i];
    const kxCziDirectory::cEntry& entry = mImage.mEntries[task.mSubblock];
    if (entry.mCompression == kxCziCompression::kUncompressed)
    {
      for (std::size_t index : task.mReads)
        storedBytes = std::max(storedBytes, reads[index].mRowCount * mImage.GetRowBytes(entry.mWidth));
      continue;
    }
    storedBytes = std::max(storedBytes, mImage.mLocations[task.mSubblock].mSize);
    if (!task.mCached)
      decodedBytes = std::max(decodedBytes, GetStoredBytes(task.mSubblock));
  }
  mSlots.Reserve(plan.mDecoding.size(), storedBytes, decodedBytes);
}

// Runs on the reading thread after the workers. A task's bytes come from its worker, from the
// cache, or from decoding here; each is placed before the next is handled, because making room for
// that one may evict it.
void kxCziImageSource::PlaceCached(std::vector<cTask>& tasks, const std::vector<cRowRead>& reads)
{
  for (cTask& task : tasks)
  {
    if (!task.mCached)
      continue;
    if (!task.mDecoded.empty())
    {
      Evict(task.mPlane, 0, task.mDecoded.size());
      Keep(task.mSubblock, task.mPlane, std::move(task.mDecoded), task.mPacked);
    }
    const cDecoded& decoded = Decode(task.mSubblock, task.mPlane);
    for (std::size_t index : task.mReads)
      PlaceVisible(task, {decoded.mBytes.data(), 0, decoded.mPacked}, reads[index]);
  }
}

void kxCziImageSource::DoReadBlock(const std::vector<cRowRead>& reads, const cRunner& run)
{
  if (!run)
  {
    kxImageSource::DoReadBlock(reads, run);
    return;
  }
  // The steps build on each other: covers need the full list of tasks, the cache choice needs the
  // planes' spans, and the slots need the list of tasks to decode.
  cPlan plan;
  PlanTasks(reads, plan);
  FindCovers(plan.mTasks);
  ChooseCached(plan);
  ReserveSlots(plan, reads);
  const uint64_t rowBytes = mImage.mDescription.mGeometry.mSizeX * mElementSize;
  // Must be finished before a subblock is placed, or it would wipe pixels already there.
  run(
    plan.mGaps.size(),
    [&](std::size_t i) {
      const cRowRead& read = reads[plan.mGaps[i]];
      std::memset(read.mTarget, 0, read.mRowCount * rowBytes);
    });
  mDecodeCounts.mOnWorkers +=
    mSlots.Run(run, plan.mDecoding.size(), [&](std::size_t i, kxTaskSlots::cSlot& slot) {
      return RunTask(plan.mTasks[plan.mDecoding[i]], slot, reads);
    });
  PlaceCached(plan.mTasks, reads);
}

void kxCziImageSource::DoReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow,
                                  uint64_t rowCount, void* target)
{
  const kxImageGeometry& geometry = mImage.mDescription.mGeometry;
  const uint64_t plane = GetPlane(t, c, z);
  auto* output = static_cast<uint8_t*>(target);
  std::memset(output, 0, rowCount * geometry.mSizeX * mElementSize);
  Evict(plane, firstRow, 0);
  const uint64_t lastRow = firstRow + rowCount;
  // Painted in the file's order, each over those before it. The loop runs over mFound, so nothing
  // inside may call FindSubblocks.
  for (uint32_t subblock : FindSubblocks(plane, firstRow, lastRow))
  {
    const kxCziDirectory::cEntry& entry = mImage.mEntries[subblock];
    const uint64_t top = static_cast<uint64_t>(entry.mY - mImage.mOriginY);
    const uint64_t bottom = top + entry.mHeight;
    if (top >= lastRow || bottom <= firstRow)
      continue;
    const uint64_t from = std::max(firstRow, top);
    const uint64_t to = std::min(lastRow, bottom);
    cPixels pixels;
    if (entry.mCompression == kxCziCompression::kUncompressed)
    {
      const cLocation& location = mImage.mLocations[subblock];
      const uint64_t rowBytes = mImage.GetRowBytes(entry.mWidth);
      mRows.resize((to - from) * rowBytes);
      mFile->Read(location.mOffset + (from - top) * rowBytes, mRows.data(), mRows.size(),
                  "a subblock's pixels");
      pixels = {mRows.data(), from - top, false};
    }
    else
    {
      const cDecoded& decoded = Decode(subblock, plane);
      pixels = {decoded.mBytes.data(), 0, decoded.mPacked};
    }
    const uint64_t left = static_cast<uint64_t>(entry.mX - mImage.mOriginX);
    for (uint64_t row = from; row < to; ++row)
      PlaceRow(subblock, pixels, c % mImage.mSamples, row - top, 0, entry.mWidth,
               output + ((row - firstRow) * geometry.mSizeX + left) * mElementSize);
  }
}

uint64_t kxCziImageSource::GetReadMemoryBound(uint64_t rowsPerRead) const
{
  // Saturates: a damaged directory may claim subblocks of any size, and the
  // memory check must refuse them rather than see a wrapped small figure.
  uint64_t bound = 0;
  uint64_t rows = 0;
  // A block's task buffers: a subblock's stored bytes (at most its
  // compressed bytes' limit) and what it decodes to, within the scratch
  // budget unless one alone needs more.
  const uint64_t compressed = mCacheBound > 0 ? GetMaxCompressedBytes(mLargestStoredBytes) : 0;
  // A slot holds raw rows or compressed bytes, whichever are more, and the decoded pixels too when
  // anything is compressed: for a largest subblock of 4 MiB that is max(4, 9) + 4 = 13 MiB.
  const uint64_t slot =
    std::max(mLargestStoredBytes, compressed) + (mCacheBound > 0 ? mLargestStoredBytes : 0);
  const uint64_t slots = kxTaskSlots::GetBound(kMaxSlots, kScratchBytes, slot, mImage.mEntries.size());
  bool overflows = __builtin_mul_overflow(mWidestRowBytes, rowsPerRead, &rows) ||
                   __builtin_add_overflow(rows, slots, &bound);
  if (mCacheBound > 0)
  {
    // The cache, and the buffers of a subblock decoded alone: its
    // compressed bytes.
    overflows = overflows || __builtin_add_overflow(bound, mCacheBound, &bound) ||
                __builtin_add_overflow(bound, compressed, &bound);
  }
  return overflows ? UINT64_MAX : bound;
}

kxImageSource::cDecodeCounts kxCziImageSource::GetDecodeCounts() const
{
  return mDecodeCounts;
}
