/*
 * Works out byte offsets from an origin and five signed strides, reads them from a stream and
 * delivers packed rows of samples in ascending row order. The constructor runs GetEnd once, and
 * the later offset arithmetic relies on the range checked there. GetBase and GetSpan turn a band
 * of rows into one contiguous span. For a single read, a packed layout goes straight into the
 * target and is put right in place, while any other passes through mBuffer and is placed sample by
 * sample. Blocks go to the concurrent reader in groups first, and DoReadRows then fetches the
 * groups it declined.
 */
#include "kxRawImageSource.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "kxRawFile.h"
#include "kxSampleBytes.h"

namespace
{
// `count` samples from `source` (`stride` bytes apart) into `target`.
void ConvertRun(const uint8_t* source, int64_t stride, uint64_t count, kxRawImageSource::cStored stored,
                bool swap, uint32_t storedBytes, uint8_t* target)
{
  // Wide enough for a float64. The copy leaves the source bytes unchanged when swapping, and
  // memcpy is used because strides may put samples at unaligned addresses.
  uint8_t sample[8];
  for (uint64_t i = 0; i < count; ++i, source += stride)
  {
    std::memcpy(sample, source, storedBytes);
    if (swap)
      kxReverseSampleBytes(sample, storedBytes, storedBytes);
    // The swap has to come first, since the conversions below read the bytes as a number of this
    // machine. Both write floats four bytes apart, while PlaceRows steps rows by mElementBytes, so
    // these layouts need a geometry type of four bytes.
    if (stored == kxRawImageSource::cStored::Float16)
    {
      uint16_t half;
      std::memcpy(&half, sample, 2);
      const float value = kxHalfToFloat(half);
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
  // Subtracting in unsigned arithmetic also covers INT64_MIN, whose negation does not fit in
  // int64_t.
  return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}
} // namespace

// The last two members are computed from mGeometry, not from the parameter it was moved from,
// which works because mGeometry is declared before them.
kxRawImageSource::kxRawImageSource(kxImageGeometry geometry, const cLayout& layout, cReader reader,
                                   uint64_t readerBytes, cConcurrentReader concurrent)
  : mGeometry(std::move(geometry)), mLayout(layout), mReader(std::move(reader)),
    mConcurrent(std::move(concurrent)), mReaderBytes(readerBytes),
    mStoredBytes(GetStoredBytes(mGeometry.mType, layout.mStored)),
    mElementBytes(kxGetElementSize(mGeometry.mType))
{
  // Called only for its exceptions; the end itself is not kept.
  GetEnd(mGeometry, mLayout);
}

const kxImageGeometry& kxRawImageSource::GetGeometry() const
{
  return mGeometry;
}

// A float16 or float64 layout overrides the geometry's type, which then describes the delivered
// samples only.
uint32_t kxRawImageSource::GetStoredBytes(kxElementType type, cStored stored)
{
  return stored == cStored::Float16 ? 2 : stored == cStored::Float64 ? 8 : kxGetElementSize(type);
}

// Each axis moves either the lowest or the highest sample start, depending on the sign of its
// stride. With origin 1000, 10 x 5 two-byte samples, stride X 2 and stride Y -20, the lowest byte
// is 1000 - 80 = 920 and the end is 1000 + 18 + 2 = 1020.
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
    // With sizes up to 2^40 and stride magnitudes up to 2^63, each reach stays below 2^103, so
    // five of them cannot overflow 128 bits.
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
  // Half the unsigned range keeps every sample offset representable as int64_t too, which the
  // signed arithmetic in GetSpan and GetBase needs.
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
  // Shared because the reader is a std::function, which must be copyable; the lambda's copy keeps
  // the file open as long as the source holds its reader.
  auto file = std::make_shared<kxRawFile>(path);
  CheckFits(described.mDescription.mGeometry, described.mLayout, file->GetSize());
  return Open(
    path, imageIndex, std::move(described), warn,
    [file](uint64_t offset, uint64_t size, uint8_t* target) { file->Read(offset, target, size); }, 0);
}

std::unique_ptr<kxImageSource> kxRawImageSource::Open(const std::string& input, int64_t imageIndex,
                                                      cDescribed described, const kxWarningCallback& warn,
                                                      cReader reader, uint64_t readerBytes,
                                                      cConcurrentReader concurrent)
{
  // Checked before the warnings go out, so a refused index reports none.
  if (imageIndex != 0)
    throw std::runtime_error(input + " has no image " + std::to_string(imageIndex));
  if (warn)
    for (const std::string& warning : described.mDescription.mWarnings)
      warn(warning);
  return std::make_unique<kxRawImageSource>(std::move(described.mDescription.mGeometry),
                                            described.mLayout, std::move(reader), readerBytes,
                                            std::move(concurrent));
}

bool kxRawImageSource::IsDirect() const
{
  // Rows must touch with no padding: 100 two-byte samples need stride X 2 and stride Y 200 or
  // -200. The sign does not matter because FinishDirect turns the rows over.
  return mLayout.mStored == cStored::Same && mLayout.mStrideX == static_cast<int64_t>(mStoredBytes) &&
         Magnitude(mLayout.mStrideY) == mGeometry.mSizeX * mStoredBytes;
}

// Offsets change steadily along a row and from row to row, so the extremes lie at the corners of
// the band. For rows 2 to 4 with stride Y -100 and 50 two-byte samples a row, low is -400 and high
// is -200 + 98 = -102, giving 298 + 2 = 300 bytes from base - 400. Needs at least one row, since
// it uses rowCount - 1.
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
  // A negative low wraps when converted to unsigned, and the sum wraps back to the right offset.
  start = base + low;
  bytes = static_cast<uint64_t>(high - low) + mStoredBytes;
}

uint64_t kxRawImageSource::GetBase(uint64_t t, uint64_t c, uint64_t z) const
{
  // GetEnd checked in the constructor that every sample lies in range.
  return mLayout.mOrigin + static_cast<int64_t>(t) * mLayout.mStrideT +
         static_cast<int64_t>(c) * mLayout.mStrideC + static_cast<int64_t>(z) * mLayout.mStrideZ;
}

void kxRawImageSource::FinishDirect(uint8_t* target, uint64_t rowCount, uint64_t bytes) const
{
  // Direct layouts store the geometry's own type, so stored and delivered rows have the same
  // length. Of five rows, 0 and 4 then 1 and 3 change places, and row 2 stays.
  const uint64_t rowBytes = mGeometry.mSizeX * mElementBytes;
  // Rows stored bottom up arrive last row first.
  if (mLayout.mStrideY < 0)
    for (uint64_t row = 0; row < rowCount / 2; ++row)
      std::swap_ranges(target + row * rowBytes, target + (row + 1) * rowBytes,
                       target + (rowCount - 1 - row) * rowBytes);
  if (mLayout.mSwapBytes)
    kxReverseSampleBytes(target, bytes, mStoredBytes);
}

void kxRawImageSource::PlaceRows(uint64_t base, uint64_t start, uint64_t firstRow, uint64_t rowCount,
                                 const uint8_t* stored, uint8_t* target) const
{
  const uint64_t rowBytes = mGeometry.mSizeX * mElementBytes;
  for (uint64_t row = 0; row < rowCount; ++row)
  {
    // The span begins at its lowest byte, so first - start is not negative even for negative
    // strides. In the example at GetSpan, row 2 starts 200 bytes into the span and row 4 at its
    // beginning.
    const uint64_t first = base + static_cast<int64_t>(firstRow + row) * mLayout.mStrideY;
    ConvertRun(stored + (first - start), mLayout.mStrideX, mGeometry.mSizeX, mLayout.mStored,
               mLayout.mSwapBytes, mStoredBytes, target + row * rowBytes);
  }
}

void kxRawImageSource::DoReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow,
                                  uint64_t rowCount, void* target)
{
  const uint64_t base = GetBase(t, c, z);
  uint64_t start;
  uint64_t bytes;
  GetSpan(base, firstRow, rowCount, start, bytes);
  auto* out = static_cast<uint8_t*>(target);
  if (IsDirect())
  {
    mReader(start, bytes, out);
    FinishDirect(out, rowCount, bytes);
    return;
  }
  // The span includes bytes between the wanted samples: one row of 100 one-byte samples at stride
  // 3 takes 99 * 3 + 1 = 298 bytes.
  mBuffer.resize(bytes);
  mReader(start, bytes, mBuffer.data());
  PlaceRows(base, start, firstRow, rowCount, mBuffer.data(), out);
}

// Sorts the reads by span and merges neighbours that touch or overlap; a gap of even one byte
// starts a new group. Reads of 600 KiB each, end to end, stay apart because 1200 KiB exceeds
// kGroupBytes. A single read above the limit still gets a group of its own.
std::vector<kxRawImageSource::cGroup> kxRawImageSource::GroupReads(
  const std::vector<cRowRead>& reads) const
{
  std::vector<std::pair<uint64_t, uint64_t>> spans(reads.size());
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < reads.size(); ++k)
  {
    const cRowRead& read = reads[k];
    // A read without rows has no span to compute, so it joins no group.
    if (read.mRowCount == 0)
      continue;
    uint64_t bytes;
    GetSpan(GetBase(read.mT, read.mC, read.mZ), read.mFirstRow, read.mRowCount, spans[k].first, bytes);
    spans[k].second = spans[k].first + bytes;
    order.push_back(k);
  }
  std::sort(order.begin(), order.end(),
            [&spans](std::size_t a, std::size_t b) { return spans[a] < spans[b]; });
  std::vector<cGroup> groups;
  for (std::size_t k : order)
  {
    // The larger end is kept because a span may lie wholly inside the group it joins.
    const uint64_t end = std::max(spans[k].second, groups.empty() ? 0 : groups.back().mEnd);
    if (groups.empty() || spans[k].first > groups.back().mEnd || end - groups.back().mStart > kGroupBytes)
      groups.push_back({spans[k].first, spans[k].second, {}});
    else
      groups.back().mEnd = end;
    groups.back().mReads.push_back(k);
  }
  return groups;
}

// Several of these run at once, so it writes only to its own buffer and its reads' targets, never
// to mBuffer. It returns false before touching a target, which leaves the whole group to
// DoReadRows.
bool kxRawImageSource::ReadGroup(const cGroup& group, const std::vector<cRowRead>& reads,
                                 uint8_t* buffer) const
{
  if (!mConcurrent(group.mStart, group.mEnd - group.mStart, buffer))
    return false;
  for (std::size_t k : group.mReads)
  {
    const cRowRead& read = reads[k];
    const uint64_t base = GetBase(read.mT, read.mC, read.mZ);
    uint64_t start;
    uint64_t bytes;
    GetSpan(base, read.mFirstRow, read.mRowCount, start, bytes);
    auto* out = static_cast<uint8_t*>(read.mTarget);
    const uint8_t* stored = buffer + (start - group.mStart);
    if (IsDirect())
    {
      std::memcpy(out, stored, bytes);
      FinishDirect(out, read.mRowCount, bytes);
    }
    else
      PlaceRows(base, start, read.mFirstRow, read.mRowCount, stored, out);
  }
  return true;
}

void kxRawImageSource::DoReadBlock(const std::vector<cRowRead>& reads, const cRunner& run)
{
  if (!mConcurrent)
  {
    kxImageSource::DoReadBlock(reads, run);
    return;
  }
  const std::vector<cGroup> groups = GroupReads(reads);
  uint64_t groupBytes = 1;
  for (const cGroup& group : groups)
    groupBytes = std::max(groupBytes, group.mEnd - group.mStart);
  mSlots.Reserve(groups.size(), groupBytes, 0);
  // Bytes rather than vector<bool>, whose packed bits would make tasks setting neighbouring flags
  // race.
  std::vector<uint8_t> served(groups.size(), 0);
  // Without a runner the groups are read in turn, as the runner's threads
  // would read them.
  const cRunner inTurn = [](std::size_t count, const std::function<void(std::size_t)>& task) {
    for (std::size_t i = 0; i < count; ++i)
      task(i);
  };
  // Counts the groups served; those left to mReader enter neither decode count.
  const uint64_t decoded =
    mSlots.Run(run ? run : inTurn, groups.size(), [&](std::size_t g, kxTaskSlots::cSlot& slot) {
      served[g] = ReadGroup(groups[g], reads, slot.mStored.data());
      return served[g] != 0;
    });
  (run ? mDecodeCounts.mOnWorkers : mDecodeCounts.mOnReadingThread) += decoded;
  // The runner has returned, so every task has ended: the stream is read
  // in turn below only now, never beside the concurrent reader, which may
  // copy its checkpoints only while the stream stands still. In the
  // stream's order, which a stream read forward serves best.
  for (std::size_t g = 0; g < groups.size(); ++g)
    if (!served[g])
      for (std::size_t k : groups[g].mReads)
        DoReadRows(reads[k].mT, reads[k].mC, reads[k].mZ, reads[k].mFirstRow, reads[k].mRowCount,
                   reads[k].mTarget);
}

// The size GetSpan gives for a band of that many rows, with the count clamped to between 1 and the
// image's height. 100 two-byte samples a row at stride Y 200 and four rows give 198 + 600 + 2 =
// 800.
uint64_t kxRawImageSource::GetSpanBytes(uint64_t rowsPerRead) const
{
  const uint64_t rows = std::max<uint64_t>(1, std::min(rowsPerRead, mGeometry.mSizeY));
  return Magnitude(mLayout.mStrideX) * (mGeometry.mSizeX - 1) + Magnitude(mLayout.mStrideY) * (rows - 1) +
         mStoredBytes;
}

uint64_t kxRawImageSource::GetReadMemoryBound(uint64_t rowsPerRead) const
{
  // A block's tasks hold a group each, or one read larger than a group,
  // and no more than the image's samples reach.
  const uint64_t group =
    std::min(std::max(kGroupBytes, GetSpanBytes(rowsPerRead)), GetEnd(mGeometry, mLayout));
  // Without a concurrent reader DoReadBlock never reserves slots. With one, groups of 1 MiB are
  // bounded by 8 MiB.
  const uint64_t slots = mConcurrent ? kxTaskSlots::GetBound(kMaxSlots, UINT64_MAX, group, kMaxSlots) : 0;
  // Only layouts that are not direct fill mBuffer, which may be held along with the slots when
  // declined groups are read in turn.
  return mReaderBytes + slots + (IsDirect() ? 0 : GetSpanBytes(rowsPerRead));
}

kxImageSource::cDecodeCounts kxRawImageSource::GetDecodeCounts() const
{
  return mDecodeCounts;
}
