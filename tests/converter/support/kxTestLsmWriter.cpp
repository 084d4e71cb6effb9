/*
 * Writes an LSM file, a TIFF whose first directory points to a private record with sizes, voxel
 * spacing, names, colours and time stamps. Everything but the pixels is built in one buffer,
 * `head`, with offsets patched in as soon as their targets are known. Each page has an image
 * directory and a thumbnail directory, chained in turn. The pixels are then written page by page
 * at offsets that can lie far apart, with values that GetValue lets a test predict.
 */
#include "kxTestLsmWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace
{
// The record lies directly behind the 8-byte TIFF header, so its offset is known before any
// directory is built.
constexpr uint64_t kRecordOffset = 8;
constexpr uint64_t kRecordBytes = 512;

// Works with offsets rather than pointers, because growing the vector can move its bytes. The
// value goes in the machine's byte order.
template <typename T>
void Put(std::vector<uint8_t>& bytes, uint64_t offset, T value)
{
  if (bytes.size() < offset + sizeof(T))
    bytes.resize(offset + sizeof(T));
  std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

struct cEntry
{
  uint16_t mTag;
  // TIFF's field type: 3 for 16-bit values, 4 for 32-bit values; others count as one byte per
  // value.
  uint16_t mType;
  std::vector<uint32_t> mValues;
};

// An IFD at `at` with its out-of-line arrays after it; returns the offset
// of its next-IFD field.
uint64_t PutDirectory(std::vector<uint8_t>& bytes, uint64_t at, const std::vector<cEntry>& entries)
{
  Put<uint16_t>(bytes, at, static_cast<uint16_t>(entries.size()));
  // The entry count takes 2 bytes and each entry 12, so with 11 entries the next-directory field
  // is at `at` + 134. Arrays too large for their entry start right after that field.
  uint64_t next = at + 2 + 12 * entries.size();
  uint64_t extra = next + 4;
  for (size_t i = 0; i < entries.size(); ++i)
  {
    const cEntry& entry = entries[i];
    uint64_t field = at + 2 + 12 * i;
    uint32_t size = entry.mType == 3 ? 2 : entry.mType == 4 ? 4 : 1;
    Put<uint16_t>(bytes, field, entry.mTag);
    Put<uint16_t>(bytes, field + 2, entry.mType);
    // The record's entry carries no values: its count is the record's length in bytes and its
    // offset the fixed place of the record.
    uint32_t count =
      entry.mTag == 34412 ? static_cast<uint32_t>(kRecordBytes) : uint32_t(entry.mValues.size());
    Put<uint32_t>(bytes, field + 4, count);
    uint64_t target = field + 8;
    if (entry.mTag == 34412)
    {
      Put<uint32_t>(bytes, target, static_cast<uint32_t>(kRecordOffset));
      continue;
    }
    // TIFF keeps up to 4 bytes in the entry itself: two 16-bit values stay there, three move out
    // and the entry holds their offset.
    if (size * count > 4)
    {
      Put<uint32_t>(bytes, target, static_cast<uint32_t>(extra));
      target = extra;
      extra += size * count;
    }
    for (uint32_t value : entry.mValues)
    {
      if (size == 2)
        Put<uint16_t>(bytes, target, static_cast<uint16_t>(value));
      else
        Put<uint32_t>(bytes, target, value);
      target += size;
    }
  }
  // Zero ends the chain; the caller overwrites it when another directory follows.
  Put<uint32_t>(bytes, next, 0);
  bytes.resize(std::max<uint64_t>(bytes.size(), extra));
  return next;
}
} // namespace

uint32_t kxTestLsmWriter::GetValue(uint32_t x, uint32_t y, uint32_t plane, uint32_t c) const
{
  // At x, y, plane and c all 1 the sum is 50, which gives 50 for 8 bits and 50 * 37 = 1850 for 16
  // bits.
  uint32_t value = x + 7 * y + 13 * plane + 29 * c;
  return mBits == 8 ? value % 251 : value * 37 % 65521;
}

void kxTestLsmWriter::Write(const std::string& path) const
{
  const uint32_t planes = mSizeZ * mSizeT;
  // A smaller page count gives a file that ends early: the record below still states the full Z
  // and T sizes.
  const uint32_t written = mPagesWritten ? mPagesWritten : planes;
  const uint64_t channelBytes = uint64_t(mWidth) * mHeight * (mBits / 8);
  const uint64_t thumbBytes = 4;
  std::vector<uint8_t> head;
  Put<uint32_t>(head, 0, 0x002A4949);
  // Reserves the offset of the first directory, filled in once the blocks before it are laid out.
  Put<uint32_t>(head, 4, 0);

  // The record and the blocks it points to.
  const uint64_t r = kRecordOffset;
  // Zeroes the whole record, so that the offsets of absent names, colours and time stamps stay 0.
  head.resize(r + kRecordBytes, 0);
  Put<uint32_t>(head, r, 0x0400494C);
  Put<int32_t>(head, r + 4, static_cast<int32_t>(kRecordBytes));
  Put<int32_t>(head, r + 8, static_cast<int32_t>(mWidth));
  Put<int32_t>(head, r + 12, static_cast<int32_t>(mHeight));
  Put<int32_t>(head, r + 16, static_cast<int32_t>(mSizeZ));
  Put<int32_t>(head, r + 20, static_cast<int32_t>(mChannels));
  Put<int32_t>(head, r + 24, static_cast<int32_t>(mSizeT));
  Put<double>(head, r + 40, mVoxelX);
  Put<double>(head, r + 48, mVoxelY);
  Put<double>(head, r + 56, mVoxelZ);
  Put<double>(head, r + 112, mTimeInterval);
  if (!mNames.empty() || !mColors.empty())
  {
    uint64_t block = head.size();
    Put<uint32_t>(head, r + 108, static_cast<uint32_t>(block));
    // Offsets within the block count from its start: 24 bytes of header, 4 per colour, then the
    // names. Two colours with the names "A" and "B" put the names at 32 and the end at 44.
    uint64_t colors = 24;
    uint64_t names = colors + 4 * mColors.size();
    uint64_t end = names;
    for (const std::string& name : mNames)
      end += 4 + name.size() + 1;
    head.resize(block + end, 0);
    Put<int32_t>(head, block, static_cast<int32_t>(end));
    Put<int32_t>(head, block + 4, static_cast<int32_t>(mColors.size()));
    Put<int32_t>(head, block + 8, static_cast<int32_t>(mNames.size()));
    Put<int32_t>(head, block + 12, static_cast<int32_t>(colors));
    Put<int32_t>(head, block + 16, static_cast<int32_t>(names));
    for (size_t i = 0; i < mColors.size(); ++i)
      Put<uint32_t>(head, block + colors + 4 * i, mColors[i]);
    uint64_t at = block + names;
    for (const std::string& name : mNames)
    {
      // The length includes the terminating zero, which is copied along with the text.
      Put<int32_t>(head, at, static_cast<int32_t>(name.size() + 1));
      std::memcpy(head.data() + at + 4, name.c_str(), name.size() + 1);
      at += 4 + name.size() + 1;
    }
  }
  if (!mTimeStamps.empty())
  {
    uint64_t block = head.size();
    Put<uint32_t>(head, r + 132, static_cast<uint32_t>(block));
    // The size covers itself and the count as well as the stamps: three stamps make 32 bytes.
    Put<int32_t>(head, block, static_cast<int32_t>(8 + 8 * mTimeStamps.size()));
    Put<int32_t>(head, block + 4, static_cast<int32_t>(mTimeStamps.size()));
    for (size_t i = 0; i < mTimeStamps.size(); ++i)
      Put<double>(head, block + 8 + 8 * i, mTimeStamps[i]);
  }

  // Directories: all before the data, so that only strip offsets wrap.
  const uint64_t directoryBytes = 2 + 12 * 12 + 4 + 6 * 4 * mChannels;
  const uint64_t directoriesStart = (head.size() + 15) / 16 * 16;
  // An upper bound for both directories of each page, doubled to leave room for the alignment. One
  // page with one channel gets 2 * (174 + 126) + 64 = 664 bytes. The check after the loop catches
  // a layout that outgrows it.
  const uint64_t dataStart = directoriesStart + 2 * written * (directoryBytes + 2 + 12 * 10 + 4) + 64;
  // Never less than one page's channels and thumbnail, so pages cannot overlap. A larger
  // mPageStride moves them apart.
  const uint64_t stride = std::max(mPageStride, mChannels * channelBytes + thumbBytes);
  Put<uint32_t>(head, 4, static_cast<uint32_t>(directoriesStart));
  uint64_t at = directoriesStart;
  for (uint32_t page = 0; page < written; ++page)
  {
    uint64_t data = dataStart + page * stride;
    std::vector<uint32_t> offsets, counts;
    for (uint32_t c = 0; c < mChannels; ++c)
    {
      // The cast keeps the low 32 bits, as the field holds no more: data at 4294967396 is recorded
      // as 100. The pixels are still written at the full offset.
      offsets.push_back(static_cast<uint32_t>(data + c * channelBytes));
      counts.push_back(static_cast<uint32_t>(channelBytes));
    }
    // Tags must ascend in a TIFF directory, so the record's tag, the highest, is appended last.
    // Each channel is a strip of its own, with one offset and one byte count.
    std::vector<cEntry> image = {{254, 4, {0}},       {256, 4, {mWidth}},
                                 {257, 4, {mHeight}}, {258, 3, std::vector<uint32_t>(mChannels, mBits)},
                                 {259, 3, {1}},       {262, 3, {1}},
                                 {273, 4, offsets},   {277, 3, {mChannels}},
                                 {278, 4, {mHeight}}, {279, 4, counts},
                                 {284, 3, {2}}};
    if (page == 0)
      image.push_back({34412, 1, {}});
    uint64_t next = PutDirectory(head, at, image);
    // Starts the next directory on a multiple of 16, behind the arrays just written.
    at = (head.size() + 15) / 16 * 16;
    Put<uint32_t>(head, next, static_cast<uint32_t>(at));
    uint32_t thumb = static_cast<uint32_t>(data + mChannels * channelBytes);
    next = PutDirectory(head, at,
                        {{254, 4, {1}},
                         {256, 4, {2}},
                         {257, 4, {2}},
                         {258, 3, {8}},
                         {259, 3, {1}},
                         {262, 3, {1}},
                         {273, 4, {thumb}},
                         {277, 3, {1}},
                         {278, 4, {2}},
                         {279, 4, {4}}});
    at = (head.size() + 15) / 16 * 16;
    // The last thumbnail directory keeps the zero from PutDirectory and so ends the chain.
    if (page + 1 < written)
      Put<uint32_t>(head, next, static_cast<uint32_t>(at));
  }
  if (head.size() > dataStart)
    throw std::runtime_error("kxTestLsmWriter: directories overlap the data");

  int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor < 0)
    throw std::runtime_error("kxTestLsmWriter: cannot create " + path);
  // A short write counts as a failure. The space up to the first page, and between pages set apart
  // by the stride, is never written and reads as zeros.
  bool ok = pwrite(descriptor, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size());
  // Reused for every page: the loops replace all channel bytes, while the last 4 keep the fill
  // value as the 2 x 2 thumbnail.
  std::vector<uint8_t> data(mChannels * channelBytes + thumbBytes, 0x5A);
  for (uint32_t page = 0; page < written && ok; ++page)
  {
    for (uint32_t c = 0; c < mChannels; ++c)
      for (uint32_t y = 0; y < mHeight; ++y)
        for (uint32_t x = 0; x < mWidth; ++x)
        {
          uint64_t index = c * channelBytes + (uint64_t(y) * mWidth + x) * (mBits / 8);
          uint32_t value = GetValue(x, y, page, c);
          if (mBits == 8)
            data[index] = static_cast<uint8_t>(value);
          else
            std::memcpy(data.data() + index, &value, 2);
        }
    off_t offset = static_cast<off_t>(dataStart + page * stride);
    ok = pwrite(descriptor, data.data(), data.size(), offset) == static_cast<ssize_t>(data.size());
  }
  // Closes first, so that the descriptor is released even after a failed write, and an error from
  // closing counts too.
  ok = close(descriptor) == 0 && ok;
  if (!ok)
    throw std::runtime_error("kxTestLsmWriter: cannot write " + path);
}
