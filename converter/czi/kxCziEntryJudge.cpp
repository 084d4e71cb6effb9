#include "kxCziEntryJudge.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <numeric>
#include <stdexcept>
#include <tuple>

#include "kxByteReader.h"
#include "kxConverterProtocol.h"
#include "kxCziCompression.h"
#include "kxCziFile.h"
#include "kxCziMetadata.h"
#include "kxCziPixelType.h"

namespace
{
using cEntry = kxCziDirectory::cEntry;
using cIndices = std::array<int32_t, kxCziDirectory::kAxisCount>;
using cWitness = kxCziEntryJudge::cWitness;

const char* const kSubblockId = "ZISRAWSUBBLOCK";
// Bytes of a segment's id, padded with zeros.
constexpr size_t kIdBytes = 16;
// Header bytes of a subblock segment at the least, before its metadata.
constexpr uint64_t kSubblockHeaderBytes = 256;
// The longest header read: the segment's, the fixed part and the longest
// copy of an entry.
constexpr uint64_t kLongestHead = kxCziFile::kSegmentHeaderBytes + kxCziDirectory::kSubblockFixedBytes +
                                  kxCziDirectory::kEntryBytes +
                                  kxCziDirectory::kDimensionBytes * kxCziDirectory::kMaxDimensions;
// Bytes read at once for headers that lie close together.
constexpr uint64_t kPieceBytes = 64ull << 10;
// Headers asked of the disk ahead of the one read.
constexpr size_t kPrefetchAhead = 256;

bool HasSamePlace(const cEntry& a, const cEntry& b)
{
  return a.mX == b.mX && a.mY == b.mY && a.mWidth == b.mWidth && a.mHeight == b.mHeight &&
         a.mStoredWidth == b.mStoredWidth && a.mStoredHeight == b.mStoredHeight;
}

// What reading takes of a record: its place, indices, pixel type and
// compression.
using cRecordKey =
  std::tuple<int64_t, int64_t, uint32_t, uint32_t, uint32_t, uint32_t, cIndices, int32_t, int32_t>;

cRecordKey GetRecordKey(const cEntry& entry)
{
  return {entry.mX,      entry.mY,           entry.mWidth,
          entry.mHeight, entry.mStoredWidth, entry.mStoredHeight,
          entry.mIndex,  entry.mPixelType,   entry.mCompression};
}

// Whether reading takes the same from both.
bool ReadsAlike(const cEntry& a, const cEntry& b)
{
  return GetRecordKey(a) == GetRecordKey(b);
}

// `entry` with everything of `copy` but the file position.
cEntry WithRecordOf(const cEntry& entry, const cEntry& copy)
{
  cEntry record = copy;
  record.mFilePosition = entry.mFilePosition;
  return record;
}

cIndices GetImageKey(const cEntry& entry)
{
  cIndices key{};
  for (kxCziDirectory::cAxis axis : kxCziDirectory::kImageAxes)
    key[axis] = entry.mIndex[axis];
  return key;
}

cIndices GetPlaneKey(const cEntry& entry)
{
  cIndices key = entry.mIndex;
  key[kxCziDirectory::kAxisM] = 0;
  return key;
}

// How many entries take each value, less the one being judged.
template <typename TValue>
class cTally
{
public:
  void Add(const TValue& value) { ++mCounts[value]; }
  // Entries other than one taking `excluded` that take `value`.
  uint32_t Count(const TValue& value, const TValue& excluded) const
  {
    const auto found = mCounts.find(value);
    return found == mCounts.end() ? 0 : found->second - (value == excluded ? 1 : 0);
  }
  // Whether `value` lies between the least and the greatest value the
  // others take.
  bool IsWithin(const TValue& value, const TValue& excluded) const
  {
    auto first = mCounts.begin();
    while (first != mCounts.end() && first->second - (first->first == excluded ? 1 : 0) == 0)
      ++first;
    auto last = mCounts.rbegin();
    while (last != mCounts.rend() && last->second - (last->first == excluded ? 1 : 0) == 0)
      ++last;
    return first != mCounts.end() && first->first <= value && value <= last->first;
  }
  // Whether the others all take one value, and that value is not `value`.
  bool IsOdd(const TValue& value, const TValue& excluded) const
  {
    const TValue* only = nullptr;
    for (const auto& [taken, count] : mCounts)
      if (count - (taken == excluded ? 1 : 0) > 0)
      {
        if (only)
          return false;
        only = &taken;
      }
    return only && !(*only == value);
  }

private:
  std::map<TValue, uint32_t> mCounts;
};

// The least two and the greatest two of a side over the full-resolution
// entries, so that the span without any one of them is known.
struct cSides
{
  std::array<std::pair<int64_t, uint32_t>, 2> mLeast{{{INT64_MAX, UINT32_MAX}, {INT64_MAX, UINT32_MAX}}};

  void Offer(int64_t value, uint32_t entry)
  {
    if (value < mLeast[0].first)
    {
      mLeast[1] = mLeast[0];
      mLeast[0] = {value, entry};
    }
    else if (value < mLeast[1].first)
      mLeast[1] = {value, entry};
  }
  int64_t Without(uint32_t entry) const
  {
    return mLeast[0].second == entry ? mLeast[1].first : mLeast[0].first;
  }
};

// How well a start fits the others of its row or column: 2 where another
// tile starts there, 1 where it lies one step (the least distance between
// the others' starts, within a pixel) from one of them.
int FitStart(int64_t start, std::vector<int64_t> others)
{
  if (others.empty())
    return 0;
  std::sort(others.begin(), others.end());
  others.erase(std::unique(others.begin(), others.end()), others.end());
  if (std::binary_search(others.begin(), others.end(), start))
    return 2;
  int64_t step = INT64_MAX;
  for (size_t i = 1; i < others.size(); ++i)
    step = std::min(step, others[i] - others[i - 1]);
  if (step == INT64_MAX)
    return 0;
  for (int64_t other : others)
  {
    const int64_t distance = start > other ? start - other : other - start;
    if (distance >= step - 1 && distance <= step + 1)
      return 1;
  }
  return 0;
}

// The directory, indexed for the witnesses.
class cDirectory
{
public:
  cDirectory(const std::vector<cEntry>& entries, const kxCziMetadata& metadata)
    : mEntries(entries), mMetadata(metadata)
  {
    for (uint32_t i = 0; i < entries.size(); ++i)
    {
      const cEntry& entry = entries[i];
      for (size_t axis = 0; axis < kxCziDirectory::kAxisCount; ++axis)
        mValues[axis].Add(entry.mIndex[axis]);
      mAxisSizes.Add(entry.mAxisSizes);
      mPixelTypes.Add(entry.mPixelType);
      mCompressions.Add(entry.mCompression);
      mSubblocks[{GetImageKey(entry), entry.mIndex[kxCziDirectory::kAxisM]}].push_back(i);
      if (!entry.IsWhole())
        continue;
      mWholes.Add(entry.mIndex);
      mPlanes[GetPlaneKey(entry)].push_back(i);
      mLeft.Offer(entry.mX, i);
      mTop.Offer(entry.mY, i);
      mRight.Offer(-(entry.mX + entry.mWidth), i);
      mBottom.Offer(-(entry.mY + entry.mHeight), i);
    }
  }

  // The witness that decides between the directory's record `a` of entry
  // `i` and the header's `b`, whose subblock holds `dataBytes` of pixels;
  // kNone where none does. `forHeader` is whether it decides for `b`.
  cWitness Decide(uint32_t i, const cEntry& a, const cEntry& b, uint64_t dataBytes, bool& forHeader) const
  {
    struct cWitnessCall
    {
      cWitness mName;
      int (cDirectory::*mWeigh)(uint32_t, const cEntry&, uint64_t) const;
    };
    static const cWitnessCall kWitnesses[] = {{cWitness::kDirectory, &cDirectory::Consistency},
                                              {cWitness::kTilePlanes, &cDirectory::TilePlanes},
                                              {cWitness::kPixelBytes, &cDirectory::PixelBytes},
                                              {cWitness::kPlaneTiles, &cDirectory::PlaneTiles},
                                              {cWitness::kDeclaredSize, &cDirectory::DeclaredSize},
                                              {cWitness::kPyramidType, &cDirectory::PyramidType}};
    for (const cWitnessCall& witness : kWitnesses)
    {
      // The pyramid type is a witness only where both copies give the same.
      if (witness.mName == cWitness::kPyramidType && a.mPyramidType != b.mPyramidType)
        continue;
      const int forA = (this->*witness.mWeigh)(i, a, dataBytes);
      const int forB = (this->*witness.mWeigh)(i, b, dataBytes);
      if (forA != forB)
      {
        forHeader = forB > forA;
        return witness.mName;
      }
    }
    return cWitness::kNone;
  }

private:
  // -1 where `c` gives its tile the plane and tile of another entry or an
  // index, pixel type, compression or axis size no other entry and no size
  // of the metadata has; 1 where it fills a hole: a plane of indices the
  // others take lacks its tile, which other planes have.
  int Consistency(uint32_t i, const cEntry& c, uint64_t) const
  {
    const cEntry& own = mEntries[i];
    const bool whole = c.IsWhole();
    if (whole && mWholes.Count(c.mIndex, own.IsWhole() ? own.mIndex : cIndices{INT32_MIN}) > 0)
      return -1;
    if (mAxisSizes.IsOdd(c.mAxisSizes, own.mAxisSizes) ||
        mPixelTypes.IsOdd(c.mPixelType, own.mPixelType) ||
        mCompressions.IsOdd(c.mCompression, own.mCompression))
      return -1;
    for (size_t axis = 0; axis < kxCziDirectory::kAxisCount; ++axis)
    {
      const int32_t value = c.mIndex[axis];
      const uint64_t declared = mMetadata.mAxisSizes[axis];
      if (!mValues[axis].IsWithin(value, own.mIndex[axis]) &&
          !(value >= 0 && static_cast<uint64_t>(value) < declared))
        return -1;
    }
    if (!whole)
      return 0;
    for (size_t axis = 0; axis < kxCziDirectory::kAxisCount; ++axis)
      if (mValues[axis].Count(c.mIndex[axis], own.mIndex[axis]) == 0)
        return 0;
    const auto tile = mSubblocks.find({GetImageKey(c), c.mIndex[kxCziDirectory::kAxisM]});
    const bool elsewhere = tile != mSubblocks.end() &&
                           std::any_of(tile->second.begin(), tile->second.end(), [&](uint32_t other) {
                             return other != i && mEntries[other].IsWhole();
                           });
    return elsewhere ? 1 : 0;
  }

  // 1 where another subblock of the tile lies at the place `c` gives: one
  // of another plane, or a pyramid level of it, which covers its place at
  // a stored size of its own.
  int TilePlanes(uint32_t i, const cEntry& c, uint64_t) const
  {
    const auto tile = mSubblocks.find({GetImageKey(c), c.mIndex[kxCziDirectory::kAxisM]});
    if (tile == mSubblocks.end())
      return 0;
    return std::any_of(tile->second.begin(), tile->second.end(),
                       [&](uint32_t other) {
                         const cEntry& entry = mEntries[other];
                         if (other == i || entry.mX != c.mX || entry.mY != c.mY ||
                             entry.mWidth != c.mWidth || entry.mHeight != c.mHeight)
                           return false;
                         return entry.IsWhole() ? c.IsWhole() && GetPlaneKey(entry) != GetPlaneKey(c)
                                                : c.IsWhole();
                       })
             ? 1
             : 0;
  }

  // 1 where `c` is uncompressed and its stored size is the pixels' bytes.
  int PixelBytes(uint32_t, const cEntry& c, uint64_t dataBytes) const
  {
    const uint64_t pixelBytes = kxCziPixelType::GetBytes(c.mPixelType);
    return c.mCompression == kxCziCompression::kUncompressed && pixelBytes > 0 &&
               dataBytes == uint64_t{c.mStoredWidth} * c.mStoredHeight * pixelBytes
             ? 1
             : 0;
  }

  // How well `c` fits the other tiles of its plane: their rows, columns and
  // size.
  int PlaneTiles(uint32_t i, const cEntry& c, uint64_t) const
  {
    const auto plane = mPlanes.find(GetPlaneKey(c));
    if (plane == mPlanes.end())
      return 0;
    std::vector<int64_t> columns;
    std::vector<int64_t> rows;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> sizes;
    for (uint32_t other : plane->second)
      if (other != i)
      {
        columns.push_back(mEntries[other].mX);
        rows.push_back(mEntries[other].mY);
        ++sizes[{mEntries[other].mWidth, mEntries[other].mHeight}];
      }
    if (columns.empty())
      return 0;
    int fit = FitStart(c.mX, columns) + FitStart(c.mY, rows) + (c.IsWhole() ? 1 : 0);
    if (sizes.size() == 1 && sizes.begin()->first == std::make_pair(c.mWidth, c.mHeight))
      fit += 2;
    return fit;
  }

  // -1 where `c` is a full-resolution subblock and with the others spans
  // more than the image size the metadata declares.
  int DeclaredSize(uint32_t i, const cEntry& c, uint64_t) const
  {
    if (mMetadata.mSizeX == 0 || mMetadata.mSizeY == 0 || !c.IsWhole())
      return 0;
    const int64_t left = std::min(mLeft.Without(i), c.mX);
    const int64_t top = std::min(mTop.Without(i), c.mY);
    const int64_t right = std::max(-mRight.Without(i), c.mX + int64_t{c.mWidth});
    const int64_t bottom = std::max(-mBottom.Without(i), c.mY + int64_t{c.mHeight});
    return static_cast<uint64_t>(right - left) <= mMetadata.mSizeX &&
               static_cast<uint64_t>(bottom - top) <= mMetadata.mSizeY
             ? 0
             : -1;
  }

  // -1 where `c` is stored smaller than its size while the pyramid type
  // says it is no pyramid level, or the other way round.
  int PyramidType(uint32_t, const cEntry& c, uint64_t) const
  {
    return c.IsWhole() == (c.mPyramidType == 0) ? 0 : -1;
  }

  const std::vector<cEntry>& mEntries;
  const kxCziMetadata& mMetadata;
  std::array<cTally<int32_t>, kxCziDirectory::kAxisCount> mValues;
  cTally<uint32_t> mAxisSizes;
  cTally<int32_t> mPixelTypes;
  cTally<int32_t> mCompressions;
  cTally<cIndices> mWholes;
  // By image and tile (M index).
  std::map<std::pair<cIndices, int32_t>, std::vector<uint32_t>> mSubblocks;
  std::map<cIndices, std::vector<uint32_t>> mPlanes;
  cSides mLeft;
  cSides mTop;
  cSides mRight;
  cSides mBottom;
};

// What else than its place `entry` gives otherwise than `other`: ", Z 2,
// Gray16, JPEG-XR compressed".
std::string DescribeIndices(const cEntry& entry, const cEntry& other)
{
  std::string text;
  for (int axis = 0; axis < kxCziDirectory::kAxisCount; ++axis)
    if (entry.mIndex[axis] != other.mIndex[axis])
      text +=
        std::string(", ") + kxCziDirectory::kAxisNames[axis] + " " + std::to_string(entry.mIndex[axis]);
  if (entry.mPixelType != other.mPixelType)
    text += ", " + kxCziPixelType::GetName(entry.mPixelType);
  if (entry.mCompression != other.mCompression)
    text += ", " + kxCziCompression::Describe(entry.mCompression);
  return text;
}

// What `entry` gives otherwise than `other`: "at x 0, y 0, 64 x 64, Z 2",
// its place only where the two differ in it.
std::string DescribeRecord(const cEntry& entry, const cEntry& other)
{
  if (!HasSamePlace(entry, other))
    return "at " + kxCziEntryJudge::DescribePlace(entry) + DescribeIndices(entry, other);
  return DescribeIndices(entry, other).substr(2);
}

// What of a tile's record differs between `a` and `b`: "position and
// plane".
std::string DescribeDamage(const cEntry& a, const cEntry& b)
{
  std::vector<std::string> parts;
  if (a.mX != b.mX || a.mY != b.mY)
    parts.push_back("position");
  if (a.mWidth != b.mWidth || a.mHeight != b.mHeight || a.mStoredWidth != b.mStoredWidth ||
      a.mStoredHeight != b.mStoredHeight)
    parts.push_back("size");
  cIndices aPlane = GetPlaneKey(a);
  cIndices bPlane = GetPlaneKey(b);
  aPlane[kxCziDirectory::kAxisS] = bPlane[kxCziDirectory::kAxisS] = 0;
  if (aPlane != bPlane)
    parts.push_back("plane");
  if (a.mIndex[kxCziDirectory::kAxisM] != b.mIndex[kxCziDirectory::kAxisM])
    parts.push_back("tile index");
  if (a.mIndex[kxCziDirectory::kAxisS] != b.mIndex[kxCziDirectory::kAxisS])
    parts.push_back("scene");
  if (a.mPixelType != b.mPixelType)
    parts.push_back("pixel type");
  if (a.mCompression != b.mCompression)
    parts.push_back("compression");
  std::string text;
  for (size_t k = 0; k < parts.size(); ++k)
    text += (k == 0 ? "" : k + 1 == parts.size() ? " and " : ", ") + parts[k];
  return text;
}

std::string DescribeWitness(cWitness witness)
{
  switch (witness)
  {
  case cWitness::kDirectory:
    return "the directory's other entries bear out";
  case cWitness::kTilePlanes:
    return "its tile's other subblocks bear out";
  case cWitness::kPixelBytes:
    return "the bytes of its pixels bear out";
  case cWitness::kPlaneTiles:
    return "its plane's other tiles bear out";
  case cWitness::kDeclaredSize:
    return "the image size the metadata declares bears out";
  case cWitness::kPyramidType:
    return "its pyramid type bears out";
  case cWitness::kNone:
    break;
  }
  return "";
}
} // namespace

kxCziEntryJudge::cHeads kxCziEntryJudge::ReadHeads(kxCziFile& file, const std::vector<cEntry>& entries)
{
  cHeads heads;
  heads.mLocations.resize(entries.size());
  // In the file's order, so that reading them walks the file forwards.
  std::vector<uint32_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return entries[a].mFilePosition < entries[b].mFilePosition; });
  // Headers that lie close together are read in one piece: small
  // subblocks cost a read per piece, large ones a short read each.
  std::vector<uint8_t> piece;
  uint64_t pieceStart = 0;
  size_t prefetched = 0;
  for (size_t k = 0; k < order.size(); ++k)
  {
    // The disk serves the headers ahead side by side: read one by one from
    // a cold cache, each would wait for the last.
    for (; prefetched < std::min(order.size(), k + kPrefetchAhead); ++prefetched)
      file.Prefetch(entries[order[prefetched]].mFilePosition, kLongestHead);
    const uint32_t i = order[k];
    const cEntry& entry = entries[i];
    const uint64_t at = entry.mFilePosition;
    auto name = [&] { return file.GetPath() + ": subblock at byte " + std::to_string(at); };
    // Whether the file ends before the subblock does.
    bool cut = true;
    try
    {
      const uint64_t length = at < file.GetSize() ? std::min(kLongestHead, file.GetSize() - at) : 0;
      if (length < kxCziFile::kSegmentHeaderBytes)
        file.ReadSegment(at, kSubblockId, "a subblock");
      if (at < pieceStart || at + length > pieceStart + piece.size())
      {
        uint64_t end = at + length;
        const uint64_t next = k + 1 < order.size() ? entries[order[k + 1]].mFilePosition : at;
        if (next > at && next - at < kPieceBytes)
          end = std::max(end, std::min(file.GetSize(), at + kPieceBytes));
        piece.resize(end - at);
        pieceStart = at;
        file.ReadShared(at, piece.data(), piece.size(), "a subblock");
      }
      const uint8_t* bytes = piece.data() + (at - pieceStart);
      // Segments do not overlap: one that another follows within the file
      // is whole. One whose header names no subblock is damaged, wherever
      // it lies.
      cut = (k + 1 == order.size() || entries[order[k + 1]].mFilePosition > file.GetSize()) &&
            std::strncmp(reinterpret_cast<const char*>(bytes), kSubblockId, kIdBytes) == 0;
      const kxCziFile::cSegment segment = file.ParseSegment(bytes, at, kSubblockId, "a subblock");
      cut = false;
      const uint8_t* head = bytes + kxCziFile::kSegmentHeaderBytes;
      const uint64_t headBytes = std::min(length - kxCziFile::kSegmentHeaderBytes, segment.mDataSize);
      if (headBytes < kxCziDirectory::kSubblockFixedBytes + kxCziDirectory::kEntryBytes)
        throw std::runtime_error(name() + " is damaged: its header is cut short");
      const int32_t metadataBytes = kxByteReader::Load<int32_t>(head);
      const int64_t dataBytes = kxByteReader::Load<int64_t>(head + 8);
      const int32_t dimensions =
        kxByteReader::Load<int32_t>(head + kxCziDirectory::kSubblockFixedBytes + 28);
      if (metadataBytes < 0 || dataBytes < 0 || dimensions < 0 ||
          static_cast<uint32_t>(dimensions) > kxCziDirectory::kMaxDimensions)
        throw std::runtime_error(name() + " is damaged: its header gives impossible sizes");
      const uint64_t copyBytes =
        kxCziDirectory::kEntryBytes + kxCziDirectory::kDimensionBytes * static_cast<uint64_t>(dimensions);
      const uint64_t start =
        std::max(kSubblockHeaderBytes, kxCziDirectory::kSubblockFixedBytes + copyBytes) +
        static_cast<uint64_t>(metadataBytes);
      const uint64_t size = static_cast<uint64_t>(dataBytes);
      if (start > segment.mDataSize || size > segment.mDataSize - start)
        throw std::runtime_error(name() + " is damaged: its pixels end beyond its segment");
      heads.mLocations[i] = {segment.mDataOffset + start, size};
      // A copy that cannot be parsed gives no second word.
      cEntry copy;
      std::string problem;
      if (kxCziDirectory::ParseEntry(head + kxCziDirectory::kSubblockFixedBytes,
                                     headBytes - kxCziDirectory::kSubblockFixedBytes, copy,
                                     problem) > 0 &&
          !(ReadsAlike(copy, entry) && copy.mAxisSizes == entry.mAxisSizes &&
            copy.mFilePosition == entry.mFilePosition))
        heads.mCopies.emplace_back(i, copy);
    }
    catch (const std::runtime_error& error)
    {
      heads.mLocations[i] = {};
      heads.mProblems.emplace_back(i, error.what());
      if (cut)
        heads.mCut.push_back(i);
    }
  }
  std::sort(heads.mProblems.begin(), heads.mProblems.end());
  std::sort(heads.mCut.begin(), heads.mCut.end());
  std::sort(heads.mCopies.begin(), heads.mCopies.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return heads;
}

std::vector<kxCziEntryJudge::cVerdict> kxCziEntryJudge::Judge(std::vector<cEntry>& entries,
                                                              const cHeads& heads,
                                                              const kxCziMetadata& metadata)
{
  std::vector<cVerdict> verdicts;
  if (heads.mCopies.empty())
    return verdicts;
  // Every entry judged against the directory as it is, so that no verdict
  // hangs on the order of the others.
  const std::vector<cEntry> directory = entries;
  const cDirectory witnesses(directory, metadata);
  std::map<uint64_t, uint32_t> positions;
  std::map<cRecordKey, std::vector<uint32_t>> records;
  for (uint32_t i = 0; i < directory.size(); ++i)
  {
    ++positions[directory[i].mFilePosition];
    records[GetRecordKey(directory[i])].push_back(i);
  }
  auto findCopy = [&heads](uint32_t j) -> const cEntry* {
    const auto found = std::lower_bound(
      heads.mCopies.begin(), heads.mCopies.end(), j,
      [](const std::pair<uint32_t, cEntry>& copy, uint32_t entry) { return copy.first < entry; });
    return found != heads.mCopies.end() && found->first == j ? &found->second : nullptr;
  };
  for (const auto& [i, headCopy] : heads.mCopies)
  {
    const cEntry& entry = directory[i];
    const cEntry& copy = headCopy;
    cVerdict verdict;
    verdict.mEntry = i;
    verdict.mDirectory = entry;
    verdict.mHeader = copy;
    // Only the header's file position or an axis size damaged: the rest of
    // it bears out that the entry leads to its own subblock, and reading
    // takes nothing of those.
    if (ReadsAlike(copy, entry))
      continue;
    // The entry leads to another entry's subblock: two lead to one, or two
    // file positions were swapped (each header holds the other's record).
    bool astray = positions[entry.mFilePosition] > 1;
    const auto others = records.find(GetRecordKey(copy));
    if (others != records.end())
      for (uint32_t j : others->second)
      {
        const cEntry* theirs = findCopy(j);
        astray = astray || (j != i && theirs && ReadsAlike(*theirs, entry));
      }
    if (astray)
    {
      verdict.mOutcome = cOutcome::kUnknownTile;
      verdicts.push_back(verdict);
      continue;
    }
    const cEntry header = WithRecordOf(entry, copy);
    bool forHeader = false;
    verdict.mWitness = witnesses.Decide(i, entry, header, heads.mLocations[i].mSize, forHeader);
    // The directory borne out: the header's copy is the damaged one.
    if (verdict.mWitness != cWitness::kNone && !forHeader)
      continue;
    if (verdict.mWitness != cWitness::kNone)
    {
      verdict.mOutcome = cOutcome::kRestored;
      entries[i] = header;
    }
    verdicts.push_back(verdict);
  }
  return verdicts;
}

std::string kxCziEntryJudge::Describe(const cVerdict& verdict)
{
  const cEntry& a = verdict.mDirectory;
  const cEntry& b = verdict.mHeader;
  const std::string subblock = "subblock " + std::to_string(verdict.mEntry + 1);
  const std::string verb = !HasSamePlace(a, b) ? " lies " : a.mIndex == b.mIndex ? " is " : " holds ";
  switch (verdict.mOutcome)
  {
  case cOutcome::kRestored:
    return "a tile's recorded " + DescribeDamage(a, b) +
           " was damaged and is restored from the file's second record: " + subblock + verb +
           DescribeRecord(b, a) + " as its own header says and " + DescribeWitness(verdict.mWitness) +
           ", not " + DescribeRecord(a, b);
  case cOutcome::kDisagree:
    return kxConverterProtocol::FormatRecordsDisagreeText(
      subblock + verb + DescribeRecord(a, b) + " as its directory entry says, its own header " +
      DescribeRecord(b, a) +
      ", and nothing else in the file tells which is right; the directory's is used");
  case cOutcome::kUnknownTile:
    break;
  }
  return "a tile's record was damaged and which tile it holds is unknown: " + subblock +
         "'s own header gives " + DescribePlace(b) + DescribeIndices(b, a) + ", its directory entry " +
         DescribePlace(a) + DescribeIndices(a, b);
}

std::string kxCziEntryJudge::DescribePlace(const cEntry& entry)
{
  std::string text = "x " + std::to_string(entry.mX) + ", y " + std::to_string(entry.mY) + ", " +
                     std::to_string(entry.mWidth) + " x " + std::to_string(entry.mHeight);
  if (!entry.IsWhole())
    text += " stored " + std::to_string(entry.mStoredWidth) + " x " + std::to_string(entry.mStoredHeight);
  return text;
}

namespace
{
// Whether `stored` is `size` reduced by `factor`, rounded either way.
bool IsReduced(uint64_t size, uint64_t stored, uint64_t factor)
{
  return stored == size / factor || stored == (size + factor - 1) / factor;
}
} // namespace

bool kxCziEntryJudge::HasPlausibleShape(const cEntry& entry)
{
  if (entry.IsWhole())
    return true;
  const uint64_t width = entry.mWidth;
  const uint64_t height = entry.mHeight;
  if (entry.mStoredWidth == 0 || entry.mStoredHeight == 0 || entry.mStoredWidth > width ||
      entry.mStoredHeight > height)
    return false;
  // A pyramid's levels are each smaller by one factor, 2 or 3, than the
  // one above; the stored sizes rounded either way.
  const uint64_t longest = std::max(width, height);
  for (uint64_t base : {2, 3})
    for (uint64_t factor = base; factor <= longest * base; factor *= base)
      if (IsReduced(width, entry.mStoredWidth, factor) && IsReduced(height, entry.mStoredHeight, factor))
        return true;
  return false;
}
