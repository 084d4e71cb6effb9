/*
 * Chooses between a subblock's directory entry and its header copy when the two give different
 * places, by counting how many independent checks each passes. Mend reads the suspects' headers,
 * keeps those that hold the same record elsewhere, gathers boxes and plane counts from the
 * undisputed full-resolution entries, then compares the two scores. The entries themselves stay
 * unchanged: each mend returned carries the old record and the one to use instead. The plane and
 * image numbers passed in must match the entries index for index.
 */
#include "kxCziEntryMender.h"

#include <algorithm>
#include <array>
#include <map>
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
  // A negative type or one past the table's end gives 0 as well, and Score then leaves out its
  // byte count check.
  return pixelType >= 0 && pixelType < static_cast<int32_t>(sizeof(kBytes) / sizeof(kBytes[0]))
           ? kBytes[pixelType]
           : 0;
}

bool HasSamePlace(const cEntry& a, const cEntry& b)
{
  // The stored size counts as part of the place, so copies that differ only there are still
  // disputed.
  return a.mX == b.mX && a.mY == b.mY && a.mWidth == b.mWidth && a.mHeight == b.mHeight &&
         a.mStoredWidth == b.mStoredWidth && a.mStoredHeight == b.mStoredHeight;
}

// The subblock's own copy of its entry and the bytes of its pixels as its
// header gives them; false when the header cannot be read.
bool ReadHead(kxCziFile& file, const cEntry& entry, cEntry& head, uint64_t& dataBytes)
{
  // A wrong segment id or a range beyond the file's end throws; turning that into false drops this
  // one suspect and lets Mend go on with the others.
  try
  {
    const kxCziFile::cSegment segment =
      file.ReadSegment(entry.mFilePosition, "ZISRAWSUBBLOCK", "a subblock");
    // The longest header that can hold an entry; reading no further keeps the pixels out, and a
    // shorter segment lowers the read to its own size.
    const uint64_t longest = kxCziDirectory::kSubblockFixedBytes + kxCziDirectory::kEntryBytes +
                             kxCziDirectory::kDimensionBytes * kxCziDirectory::kMaxDimensions;
    std::vector<uint8_t> bytes(std::min(segment.mDataSize, longest));
    // Without a byte after the fixed part there is no entry to parse, and the length handed to
    // ParseEntry below would not be positive.
    if (bytes.size() <= kxCziDirectory::kSubblockFixedBytes)
      return false;
    file.Read(segment.mDataOffset, bytes.data(), bytes.size(), "a subblock header");
    const int64_t data = kxByteReader::Load<int64_t>(bytes.data() + 8);
    std::string problem;
    // The cast comes before the sign check, but a negative size makes the function return false,
    // so the outputs may be used only after true.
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

bool HasSameRecord(const cEntry& a, const cEntry& b)
{
  // Place and size are left out because they are what may be damaged; the index is compared on
  // every axis, the mosaic index included.
  return a.mPixelType == b.mPixelType && a.mCompression == b.mCompression && a.mIndex == b.mIndex;
}

// Whether `stored` is `size` reduced by `factor`, rounded either way.
bool IsReduced(uint64_t size, uint64_t stored, uint64_t factor)
{
  // 546 reduced by 4 may be stored as 136 (rounded down) or 137 (rounded up).
  return stored == size / factor || stored == (size + factor - 1) / factor;
}
} // namespace

void kxCziEntryMender::cExtent::Add(const cEntry& entry)
{
  const int64_t right = entry.mX + entry.mWidth;
  const int64_t bottom = entry.mY + entry.mHeight;
  // The first entry replaces the zeros instead of being merged with them; otherwise a lone tile at
  // x 1000 would give a box starting at 0.
  mLeft = mEmpty ? entry.mX : std::min(mLeft, entry.mX);
  mTop = mEmpty ? entry.mY : std::min(mTop, entry.mY);
  mRight = mEmpty ? right : std::max(mRight, right);
  mBottom = mEmpty ? bottom : std::max(mBottom, bottom);
  mEmpty = false;
}

bool kxCziEntryMender::cExtent::IsBeside(const cEntry& entry) const
{
  const int64_t width = entry.mWidth;
  const int64_t height = entry.mHeight;
  // The gap to the box must be less than one tile on both axes. For a box from x 0 to 1000 and a
  // tile 640 wide, x must lie above -1280 and below 1640.
  return mEmpty || (entry.mX + 2 * width > mLeft && entry.mX < mRight + width &&
                    entry.mY + 2 * height > mTop && entry.mY < mBottom + height);
}

kxCziEntryMender::kxCziEntryMender(uint64_t sizeX, uint64_t sizeY) : mSizeX(sizeX), mSizeY(sizeY)
{
}

kxCziEntryMender::cAgreement kxCziEntryMender::Compare(const cEntry& entry, const cEntry& head)
{
  // The record is compared first: the place of some other record says nothing about this entry,
  // however well it would fit.
  if (!HasSameRecord(entry, head))
    return cAgreement::kOtherRecord;
  return HasSamePlace(entry, head) ? cAgreement::kSame : cAgreement::kOtherPlace;
}

bool kxCziEntryMender::HasPlausibleShape(const cEntry& entry)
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
  // Both axes must share one factor: 640 x 640 stored 320 x 160 fails. The bound lets the factor
  // reach the first power not below the longer side, where a level shrinks to a single pixel; zero
  // stored sizes were refused above, so a quotient rounded down to 0 never matches.
  for (uint64_t base : {2, 3})
    for (uint64_t factor = base; factor <= longest * base; factor *= base)
      if (IsReduced(width, entry.mStoredWidth, factor) && IsReduced(height, entry.mStoredHeight, factor))
        return true;
  return false;
}

bool kxCziEntryMender::ExceedsDeclaredSize(const std::vector<cEntry>& entries) const
{
  cExtent extent;
  for (const cEntry& entry : entries)
    if (entry.IsWhole())
      extent.Add(entry);
  // Spans are compared, not positions, so the image need not start at 0. With no full-resolution
  // entry, or either declared size unknown, the answer is false.
  return !extent.mEmpty && mSizeX > 0 && mSizeY > 0 &&
         (static_cast<uint64_t>(extent.mRight - extent.mLeft) > mSizeX ||
          static_cast<uint64_t>(extent.mBottom - extent.mTop) > mSizeY);
}

int kxCziEntryMender::Score(const cEntry& candidate, uint64_t dataBytes, const cExtent& all,
                            const cExtent& image) const
{
  // An empty tile gets 0 at once; other candidates get one point per check passed, up to 4.
  if (candidate.mWidth == 0 || candidate.mHeight == 0)
    return 0;
  int score = HasPlausibleShape(candidate) ? 1 : 0;
  const uint64_t pixelBytes = GetPixelBytes(candidate.mPixelType);
  // For 640 x 640 stored pixels of 2 bytes the header must give 819200 bytes. A compressed
  // subblock's size proves nothing, so neither copy earns this point.
  if (candidate.mCompression == kxCziCompression::kUncompressed && pixelBytes > 0 &&
      dataBytes == uint64_t{candidate.mStoredWidth} * candidate.mStoredHeight * pixelBytes)
    ++score;
  // Works on a copy of the box, so scoring one candidate does not affect the next. An unknown
  // declared size gives both candidates the point and so favours neither.
  cExtent with = all;
  with.Add(candidate);
  if (mSizeX == 0 || mSizeY == 0 ||
      (static_cast<uint64_t>(with.mRight - with.mLeft) <= mSizeX &&
       static_cast<uint64_t>(with.mBottom - with.mTop) <= mSizeY))
    ++score;
  if (image.IsBeside(candidate))
    ++score;
  return score;
}

kxCziEntryMender::cEntry kxCziEntryMender::WithPlaceOf(const cEntry& entry, const cEntry& head)
{
  // Everything but the place, such as the file position, stays as the directory gave it.
  cEntry placed = entry;
  placed.mX = head.mX;
  placed.mY = head.mY;
  placed.mWidth = head.mWidth;
  placed.mHeight = head.mHeight;
  placed.mStoredWidth = head.mStoredWidth;
  placed.mStoredHeight = head.mStoredHeight;
  return placed;
}

kxCziEntryMender::cMembers kxCziEntryMender::GetPlanes(const std::vector<cEntry>& entries)
{
  cMembers members;
  members.mImages.assign(entries.size(), 0);
  members.mPlanes.reserve(entries.size());
  std::map<std::array<int32_t, kxCziDirectory::kAxisCount>, uint32_t> planes;
  for (const cEntry& entry : entries)
  {
    std::array<int32_t, kxCziDirectory::kAxisCount> plane = entry.mIndex;
    // Clearing the mosaic index gives all tiles of one plane the same key.
    plane[kxCziDirectory::kAxisM] = 0;
    // A new key takes the count of planes so far as its number, while a known key keeps its first
    // one; numbers thus run from 0 in order of first appearance.
    members.mPlanes.push_back(planes.emplace(plane, planes.size()).first->second);
  }
  members.mImageCount = entries.empty() ? 0 : 1;
  members.mPlaneCount = static_cast<uint32_t>(planes.size());
  return members;
}

std::vector<kxCziEntryMender::cMend> kxCziEntryMender::Mend(kxCziFile& file,
                                                            const std::vector<cEntry>& entries,
                                                            const cMembers& members,
                                                            const std::vector<uint32_t>& suspects) const
{
  // The entries whose header holds the same record elsewhere, each judged
  // against the subblocks whose copies do not disagree.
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
    // The header's copy is looked at only after ReadHead succeeds. Copies that agree, or that
    // belong to another record, raise no dispute.
    if (ReadHead(file, entries[i], dispute.mHead, dispute.mDataBytes) &&
        Compare(entries[i], dispute.mHead) == cAgreement::kOtherPlace)
      disputes.push_back(dispute);
  }
  std::vector<cMend> mends;
  if (disputes.empty())
    return mends;
  cExtent all;
  std::vector<cExtent> images(members.mImageCount);
  // Full-resolution subblocks of each plane.
  std::vector<uint32_t> wholes(members.mPlaneCount);
  // Walks entries and disputes in step, which needs suspects ascending and without repeats.
  // Disputed entries stay out of the boxes: a damaged x of 262144 would stretch them until both
  // copies failed the size check.
  size_t next = 0;
  for (uint32_t i = 0; i < entries.size(); ++i)
    if (next < disputes.size() && disputes[next].mEntry == i)
      ++next;
    else if (entries[i].IsWhole())
    {
      all.Add(entries[i]);
      images[members.mImages[i]].Add(entries[i]);
      ++wholes[members.mPlanes[i]];
    }
  for (const cDispute& dispute : disputes)
  {
    const cEntry& entry = entries[dispute.mEntry];
    // Both candidates now share pixel type and compression, so their scores can differ only
    // through place and size.
    const cEntry head = WithPlaceOf(entry, dispute.mHead);
    // Take a declared size of 1280 x 640, an undisputed tile at x 640, and a 640 x 640 tile given
    // at x 262144 by the directory and x 0 by its header. Both have a plausible shape and equal
    // byte counts, but only the header's fits the size and lies beside the other tile, so it wins
    // by two points.
    const cExtent& image = images[members.mImages[dispute.mEntry]];
    // A plane is never left without a full-resolution subblock for a copy
    // that looks like a pyramid level.
    const bool mend =
      wholes[members.mPlanes[dispute.mEntry]] == 0 && entry.IsWhole() != head.IsWhole()
        ? head.IsWhole()
        : Score(head, dispute.mDataBytes, all, image) > Score(entry, dispute.mDataBytes, all, image);
    if (mend)
      mends.push_back({dispute.mEntry, entry, head});
  }
  return mends;
}

std::string kxCziEntryMender::Describe(const cMend& mend)
{
  const cEntry& was = mend.mDamaged;
  const cEntry& is = mend.mMended;
  const bool moved = was.mX != is.mX || was.mY != is.mY;
  const bool resized = was.mWidth != is.mWidth || was.mHeight != is.mHeight ||
                       was.mStoredWidth != is.mStoredWidth || was.mStoredHeight != is.mStoredHeight;
  // Mend returns only entries whose copies differ in place or size, so "size" is correct whenever
  // the position did not move.
  const std::string what = moved && resized ? "position and size" : moved ? "position" : "size";
  // Subblocks are numbered from 1 in the message, from 0 in the code.
  return "a tile's recorded " + what +
         " was damaged and is restored from the file's second record: subblock " +
         std::to_string(mend.mEntry + 1) + " lies at " + DescribePlace(is) +
         " as its own header says, not at " + DescribePlace(was);
}

std::string kxCziEntryMender::DescribePlace(const cEntry& entry)
{
  std::string text = "x " + std::to_string(entry.mX) + ", y " + std::to_string(entry.mY) + ", " +
                     std::to_string(entry.mWidth) + " x " + std::to_string(entry.mHeight);
  if (!entry.IsWhole())
    text += " stored " + std::to_string(entry.mStoredWidth) + " x " + std::to_string(entry.mStoredHeight);
  return text;
}
