#include "kxCziEntryMender.h"

#include <algorithm>
#include <stdexcept>

#include "kxByteReader.h"
#include "kxCziCompression.h"
#include "kxCziFile.h"

namespace
{
using cEntry = kxCziDirectory::cEntry;

// Bytes of a stored pixel by pixel type, 0 for a type not known.
uint64_t GetPixelBytes(int32_t pixelType)
{
  const uint64_t kBytes[] = {1, 2, 4, 3, 6, 0, 0, 0, 12, 4, 16, 48, 4, 8};
  return pixelType >= 0 && pixelType < static_cast<int32_t>(sizeof(kBytes) / sizeof(kBytes[0]))
           ? kBytes[pixelType]
           : 0;
}

bool HasSamePlace(const cEntry& a, const cEntry& b)
{
  return a.mX == b.mX && a.mY == b.mY && a.mWidth == b.mWidth && a.mHeight == b.mHeight &&
         a.mStoredWidth == b.mStoredWidth && a.mStoredHeight == b.mStoredHeight;
}

// The subblock's own copy of its entry and the bytes of its pixels as its
// header gives them; false when the header cannot be read.
bool ReadHead(kxCziFile& file, const cEntry& entry, cEntry& head, uint64_t& dataBytes)
{
  try
  {
    const kxCziFile::cSegment segment =
      file.ReadSegment(entry.mFilePosition, "ZISRAWSUBBLOCK", "a subblock");
    const uint64_t longest = kxCziDirectory::kSubblockFixedBytes + kxCziDirectory::kEntryBytes +
                             kxCziDirectory::kDimensionBytes * kxCziDirectory::kMaxDimensions;
    std::vector<uint8_t> bytes(std::min(segment.mDataSize, longest));
    if (bytes.size() <= kxCziDirectory::kSubblockFixedBytes)
      return false;
    file.Read(segment.mDataOffset, bytes.data(), bytes.size(), "a subblock header");
    const int64_t data = kxByteReader::Load<int64_t>(bytes.data() + 8);
    std::string problem;
    dataBytes = static_cast<uint64_t>(data);
    return data >= 0 && kxCziDirectory::ParseEntry(bytes.data() + kxCziDirectory::kSubblockFixedBytes,
                                                   bytes.size() - kxCziDirectory::kSubblockFixedBytes,
                                                   head, problem) > 0;
  }
  catch (const std::runtime_error&)
  {
    return false;
  }
}

std::string DescribePlace(const cEntry& entry)
{
  std::string text = "x " + std::to_string(entry.mX) + ", y " + std::to_string(entry.mY) + ", " +
                     std::to_string(entry.mWidth) + " x " + std::to_string(entry.mHeight);
  if (!entry.IsWhole())
    text += " stored " + std::to_string(entry.mStoredWidth) + " x " + std::to_string(entry.mStoredHeight);
  return text;
}
} // namespace

// The extent of the full-resolution subblocks whose two copies agree.
struct kxCziEntryMender::cExtent
{
  bool mEmpty = true;
  int64_t mLeft = 0;
  int64_t mTop = 0;
  int64_t mRight = 0;
  int64_t mBottom = 0;

  void Add(const cEntry& entry)
  {
    const int64_t right = entry.mX + entry.mWidth;
    const int64_t bottom = entry.mY + entry.mHeight;
    mLeft = mEmpty ? entry.mX : std::min(mLeft, entry.mX);
    mTop = mEmpty ? entry.mY : std::min(mTop, entry.mY);
    mRight = mEmpty ? right : std::max(mRight, right);
    mBottom = mEmpty ? bottom : std::max(mBottom, bottom);
    mEmpty = false;
  }
};

kxCziEntryMender::kxCziEntryMender(uint64_t sizeX, uint64_t sizeY) : mSizeX(sizeX), mSizeY(sizeY)
{
}

bool kxCziEntryMender::HasPlausibleShape(const cEntry& entry)
{
  if (entry.IsWhole())
    return true;
  // Stored sizes rounded from size / factor: the factors that each axis
  // allows, [size / (stored + 1), size / (stored - 1)], must meet, and a
  // level is at least half again smaller.
  double low = 0;
  double high = 1e300;
  for (const auto& [size, stored] : {std::make_pair(entry.mWidth, entry.mStoredWidth),
                                     std::make_pair(entry.mHeight, entry.mStoredHeight)})
  {
    if (stored == 0 || stored > size)
      return false;
    low = std::max(low, static_cast<double>(size) / (stored + 1.0));
    if (stored > 1)
      high = std::min(high, static_cast<double>(size) / (stored - 1.0));
  }
  return low <= high && high >= 1.5;
}

bool kxCziEntryMender::ExceedsDeclaredSize(const std::vector<cEntry>& entries) const
{
  cExtent extent;
  for (const cEntry& entry : entries)
    if (entry.IsWhole())
      extent.Add(entry);
  return !extent.mEmpty && mSizeX > 0 && mSizeY > 0 &&
         (static_cast<uint64_t>(extent.mRight - extent.mLeft) > mSizeX ||
          static_cast<uint64_t>(extent.mBottom - extent.mTop) > mSizeY);
}

int kxCziEntryMender::Score(const cEntry& candidate, uint64_t dataBytes, const cExtent& others) const
{
  int score = HasPlausibleShape(candidate) ? 1 : 0;
  const uint64_t pixelBytes = GetPixelBytes(candidate.mPixelType);
  if (candidate.mCompression == kxCziCompression::kUncompressed && pixelBytes > 0 &&
      dataBytes == uint64_t{candidate.mStoredWidth} * candidate.mStoredHeight * pixelBytes)
    ++score;
  // A pyramid level is judged by its shape and data alone.
  if (!candidate.IsWhole())
    return score + 2;
  cExtent with = others;
  with.Add(candidate);
  if (mSizeX == 0 || mSizeY == 0 ||
      (static_cast<uint64_t>(with.mRight - with.mLeft) <= mSizeX &&
       static_cast<uint64_t>(with.mBottom - with.mTop) <= mSizeY))
    ++score;
  // Beside the others: within a tile's side of their extent.
  const int64_t width = candidate.mWidth;
  const int64_t height = candidate.mHeight;
  if (others.mEmpty ||
      (candidate.mX + 2 * width > others.mLeft && candidate.mX < others.mRight + width &&
       candidate.mY + 2 * height > others.mTop && candidate.mY < others.mBottom + height))
    ++score;
  return score;
}

std::vector<kxCziEntryMender::cMend> kxCziEntryMender::Mend(kxCziFile& file,
                                                            const std::vector<cEntry>& entries,
                                                            const std::vector<uint32_t>& suspects) const
{
  // The entries whose copies disagree, each judged against the subblocks
  // whose copies do not.
  struct cDispute
  {
    uint32_t mEntry;
    cEntry mHead;
    uint64_t mDataBytes;
  };
  std::vector<cDispute> disputes;
  for (uint32_t i : suspects)
  {
    cDispute dispute{i, cEntry(), 0};
    if (ReadHead(file, entries[i], dispute.mHead, dispute.mDataBytes) &&
        !HasSamePlace(dispute.mHead, entries[i]))
      disputes.push_back(dispute);
  }
  std::vector<cMend> mends;
  if (disputes.empty())
    return mends;
  cExtent others;
  size_t next = 0;
  for (uint32_t i = 0; i < entries.size(); ++i)
    if (next < disputes.size() && disputes[next].mEntry == i)
      ++next;
    else if (entries[i].IsWhole())
      others.Add(entries[i]);
  for (const cDispute& dispute : disputes)
  {
    const cEntry& entry = entries[dispute.mEntry];
    cEntry head = entry;
    head.mX = dispute.mHead.mX;
    head.mY = dispute.mHead.mY;
    head.mWidth = dispute.mHead.mWidth;
    head.mHeight = dispute.mHead.mHeight;
    head.mStoredWidth = dispute.mHead.mStoredWidth;
    head.mStoredHeight = dispute.mHead.mStoredHeight;
    if (Score(head, dispute.mDataBytes, others) <= Score(entry, dispute.mDataBytes, others))
      continue;
    mends.push_back({dispute.mEntry, entry, head});
  }
  return mends;
}

std::string kxCziEntryMender::Describe(const cMend& mend)
{
  return "damaged directory entry mended: subblock " + std::to_string(mend.mEntry + 1) + " lies at " +
         DescribePlace(mend.mMended) + " as its own header says, not at " + DescribePlace(mend.mDamaged);
}
