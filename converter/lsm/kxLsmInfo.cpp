#include "kxLsmInfo.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "kxByteReader.h"

namespace
{
// Bytes of the record up to and including the time stamps' offset.
constexpr uint64_t kMinRecordBytes = 136;
// Blocks the record points to are small; larger sizes are damage.
constexpr uint64_t kMaxBlockBytes = 1u << 20;
constexpr uint64_t kMaxChannels = 1u << 12;
constexpr uint64_t kMaxSize = 1u << 30;

// Sizes are signed in the record; negative ones count as zero.
uint64_t GetSize(kxByteReader& record, uint64_t offset)
{
  int32_t value = record.Read<int32_t>(offset);
  return value > 0 ? static_cast<uint64_t>(value) : 0;
}

// The block of `size` bytes at `offset`, empty when it is not wholly in the file.
std::vector<uint8_t> ReadBlock(const kxLsmInfo::cRead& read, uint64_t offset, uint64_t size)
{
  if (size == 0 || size > kMaxBlockBytes)
    return {};
  std::vector<uint8_t> block(size);
  if (read(offset, block.data(), size) != size)
    block.clear();
  return block;
}

std::string ToColor(uint32_t rgba)
{
  char text[8];
  std::snprintf(text, sizeof(text), "#%02X%02X%02X", rgba & 0xFF, (rgba >> 8) & 0xFF,
                (rgba >> 16) & 0xFF);
  return text;
}

// Channel names follow one another from `at`; each is stored with its length
// (an int32 counting the closing NUL) before it, or in older files as a bare
// NUL-terminated string.
bool ReadNames(const std::vector<uint8_t>& block, uint64_t at, std::vector<kxImageChannel>& channels)
{
  for (kxImageChannel& channel : channels)
  {
    kxByteReader prefix(block.data(), block.size());
    const int32_t prefixed = prefix.Read<int32_t>(at);
    if (prefix.GetError().empty() && prefixed > 0 &&
        static_cast<uint64_t>(prefixed) <= block.size() - at - 4 &&
        block[at + 4 + static_cast<uint64_t>(prefixed) - 1] == 0 &&
        std::memchr(block.data() + at + 4, 0, static_cast<uint64_t>(prefixed)) ==
          block.data() + at + 4 + prefixed - 1)
    {
      channel.mName.assign(reinterpret_cast<const char*>(block.data() + at + 4),
                           static_cast<uint64_t>(prefixed) - 1);
      at += 4 + static_cast<uint64_t>(prefixed);
      continue;
    }
    const void* end = at < block.size() ? std::memchr(block.data() + at, 0, block.size() - at) : nullptr;
    if (!end)
      return false;
    uint64_t length = static_cast<const uint8_t*>(end) - (block.data() + at);
    channel.mName.assign(reinterpret_cast<const char*>(block.data() + at), length);
    at += length + 1;
  }
  return true;
}

void ReadChannels(const kxLsmInfo::cRead& read, uint64_t offset, kxLsmInfo& info)
{
  // Block size, colour count, name count, colour offset, name offset (both
  // from the block's start), mono flag.
  std::vector<uint8_t> head = ReadBlock(read, offset, 24);
  if (head.empty())
  {
    info.mLost.push_back(
      "channel names and colours are left out: the LSM record's channel block lies outside the file");
    return;
  }
  kxByteReader fields(head.data(), head.size());
  int32_t blockSize = fields.Next<int32_t>();
  int32_t colors = fields.Next<int32_t>();
  int32_t names = fields.Next<int32_t>();
  int32_t colorsAt = fields.Next<int32_t>();
  int32_t namesAt = fields.Next<int32_t>();
  std::vector<uint8_t> block =
    blockSize >= 24 ? ReadBlock(read, offset, static_cast<uint64_t>(blockSize)) : std::vector<uint8_t>();
  if (block.empty())
  {
    info.mLost.push_back(
      "channel names and colours are left out: the LSM record's channel block is damaged");
    return;
  }
  std::vector<kxImageChannel> channels(info.mSizeC);
  bool any = false;
  kxByteReader colorReader(block.data(), block.size());
  std::vector<uint32_t> rgba;
  if (colors == static_cast<int64_t>(info.mSizeC) && colorsAt >= 0)
  {
    colorReader.SetPosition(static_cast<uint64_t>(colorsAt));
    for (uint64_t c = 0; c < info.mSizeC && colorReader.GetError().empty(); ++c)
      rgba.push_back(colorReader.Next<uint32_t>());
  }
  if (!rgba.empty() && colorReader.GetError().empty())
  {
    for (uint64_t c = 0; c < info.mSizeC; ++c)
      channels[c].mColor = ToColor(rgba[c]);
    any = true;
  }
  else if (colors != 0)
    info.mLost.push_back("channel colours are left out: the LSM record's channel block is damaged");
  if (names == static_cast<int64_t>(info.mSizeC) && namesAt >= 0)
  {
    std::vector<kxImageChannel> named = channels;
    if (ReadNames(block, static_cast<uint64_t>(namesAt), named))
    {
      channels = std::move(named);
      any = true;
    }
    else
      info.mLost.push_back("channel names are left out: the LSM record's channel block is damaged");
  }
  else if (names != 0)
    info.mLost.push_back("channel names are left out: the LSM record's channel block is damaged");
  if (any)
    info.mChannels = std::move(channels);
}

void ReadTimeStamps(const kxLsmInfo::cRead& read, uint64_t offset, kxLsmInfo& info)
{
  std::vector<uint8_t> head = ReadBlock(read, offset, 8);
  int32_t count = head.empty() ? -1 : kxByteReader(head.data(), head.size()).Read<int32_t>(4);
  uint64_t bytes = count >= 0 ? 8 * static_cast<uint64_t>(count) : 0;
  std::vector<uint8_t> stamps = count > 0 ? ReadBlock(read, offset + 8, bytes) : std::vector<uint8_t>();
  if (count < 0 || (count > 0 && stamps.empty()))
  {
    info.mLost.push_back("time stamps are left out: the LSM record's time stamps lie outside the file");
    return;
  }
  kxByteReader stampReader(stamps.data(), stamps.size());
  for (int32_t i = 0; i < count; ++i)
    info.mTimeStamps.push_back(stampReader.Next<double>());
}
} // namespace

kxLsmInfo kxLsmInfo::Parse(const uint8_t* record, uint64_t size, const cRead& read)
{
  if (size < kMinRecordBytes)
    throw std::runtime_error("the scan's sizes cannot be read: the LSM record is too short");
  kxByteReader fields(record, size);
  uint32_t magic = fields.Read<uint32_t>(0);
  if (magic != 0x0300494C && magic != 0x0400494C)
    throw std::runtime_error(
      "the scan's sizes cannot be read: the LSM record has an unknown magic number");
  kxLsmInfo info;
  info.mSizeX = GetSize(fields, 8);
  info.mSizeY = GetSize(fields, 12);
  info.mSizeZ = GetSize(fields, 16);
  info.mSizeC = GetSize(fields, 20);
  info.mSizeT = GetSize(fields, 24);
  for (uint64_t value : {info.mSizeX, info.mSizeY, info.mSizeZ, info.mSizeC, info.mSizeT})
    if (value == 0 || value > kMaxSize)
      throw std::runtime_error("the scan's sizes cannot be read: the LSM record has a size of " +
                               std::to_string(value));
  if (info.mSizeC > kMaxChannels)
    throw std::runtime_error("the scan has more channels than are read: the LSM record has " +
                             std::to_string(info.mSizeC) + " channels");
  info.mVoxelSizeX = fields.Read<double>(40);
  info.mVoxelSizeY = fields.Read<double>(48);
  info.mVoxelSizeZ = fields.Read<double>(56);
  info.mScanType = fields.Read<uint16_t>(88);
  double interval = fields.Read<double>(112);
  info.mTimeInterval = std::isfinite(interval) && interval > 0 ? interval : 0;
  uint32_t channelsAt = fields.Read<uint32_t>(108);
  uint32_t stampsAt = fields.Read<uint32_t>(132);
  fields.Check("LSM record");
  if (channelsAt != 0)
    ReadChannels(read, channelsAt, info);
  if (stampsAt != 0)
    ReadTimeStamps(read, stampsAt, info);
  return info;
}
