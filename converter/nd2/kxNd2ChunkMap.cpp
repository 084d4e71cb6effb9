#include "kxNd2ChunkMap.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "kxByteReader.h"

namespace
{
const std::string kFramePrefix = "ImageDataSeq|";
// Names in real files are a few dozen bytes.
constexpr size_t kMaxNameBytes = 4096;
// A chunk header: magic, name length and data length.
constexpr uint64_t kChunkHeaderBytes = 16;

// The frame number of "ImageDataSeq|N!", -1 for any other name.
int64_t GetFrameNumber(const std::string& name)
{
  if (name.size() < kFramePrefix.size() + 2 || name.compare(0, kFramePrefix.size(), kFramePrefix) != 0)
    return -1;
  int64_t number = 0;
  for (size_t i = kFramePrefix.size(); i + 1 < name.size(); ++i)
  {
    if (name[i] < '0' || name[i] > '9' || number > (int64_t{1} << 40))
      return -1;
    number = number * 10 + (name[i] - '0');
  }
  return number;
}
} // namespace

kxNd2ChunkMap kxNd2ChunkMap::Parse(const uint8_t* data, size_t size, uint64_t fileSize)
{
  kxNd2ChunkMap map;
  kxByteReader reader(data, size);
  size_t position = 0;
  while (position < size)
  {
    const void* found = std::memchr(data + position, '!', std::min(size - position, kMaxNameBytes));
    if (!found)
      throw std::runtime_error("the ND2 chunk map is damaged at byte " + std::to_string(position) +
                               ": a name has no end");
    const size_t nameEnd = static_cast<size_t>(static_cast<const uint8_t*>(found) - data) + 1;
    std::string name(reinterpret_cast<const char*>(data + position), nameEnd - position);
    reader.SetPosition(nameEnd);
    // Braced, the offset is read before the size.
    const cEntry entry{reader.Next<uint64_t>(), reader.Next<uint64_t>()};
    reader.Check("the ND2 chunk map is cut off after " + name);
    position = reader.GetPosition();
    if (name == kSignature)
      break;
    if (entry.mOffset > fileSize || fileSize - entry.mOffset < kChunkHeaderBytes ||
        entry.mSize > fileSize - entry.mOffset - kChunkHeaderBytes)
      throw std::runtime_error("the ND2 chunk map places " + name + " outside the file");
    const int64_t frame = GetFrameNumber(name);
    // Frame numbers beyond the entries' count cannot all be present.
    if (frame >= 0 && static_cast<uint64_t>(frame) < size / 17)
    {
      if (map.mFrames.size() <= static_cast<uint64_t>(frame))
        map.mFrames.resize(static_cast<size_t>(frame) + 1);
      map.mFrames[static_cast<size_t>(frame)] = entry;
    }
    map.mEntries[name] = entry;
  }
  return map;
}

const kxNd2ChunkMap::cEntry* kxNd2ChunkMap::Find(const std::string& name) const
{
  auto found = mEntries.find(name);
  return found == mEntries.end() ? nullptr : &found->second;
}

const kxNd2ChunkMap::cEntry* kxNd2ChunkMap::FindFrame(uint64_t index) const
{
  return index < mFrames.size() && mFrames[index].mOffset > 0 ? &mFrames[index] : nullptr;
}

uint64_t kxNd2ChunkMap::CountFrames() const
{
  uint64_t count = 0;
  while (FindFrame(count))
    ++count;
  return count;
}

uint64_t kxNd2ChunkMap::GetLargestFrame() const
{
  uint64_t largest = 0;
  for (const cEntry& frame : mFrames)
    largest = std::max(largest, frame.mSize);
  return largest;
}
