#include "kxNd2File.h"

#include <cstring>
#include <stdexcept>

#include "kxByteReader.h"

namespace
{
const std::string kFileSignature = "ND2 FILE SIGNATURE CHUNK NAME01!";
const std::string kMapName = "ND2 FILEMAP SIGNATURE NAME 0001!";
// The first box of a JPEG 2000 file, with which the older ND2 files begin.
const std::string kJpeg2000Signature("\0\0\0\x0cjP  \r\n\x87\n", 12);
constexpr uint64_t kHeaderBytes = 16;
// Chunk names are padded so that data starts on a page; never wider.
constexpr uint32_t kMaxNameBytes = 1u << 20;
} // namespace

kxNd2File::kxNd2File(const std::string& path) : mFile(path)
{
  const uint64_t fileSize = mFile.GetSize();
  uint8_t head[kHeaderBytes + 32 + 8] = {};
  if (fileSize < sizeof(head))
    throw std::runtime_error("the file is too short for an ND2 file");
  Read(0, head, sizeof(head));
  if (std::string(reinterpret_cast<char*>(head), kJpeg2000Signature.size()) == kJpeg2000Signature)
    throw std::runtime_error("ND2 files of the older JPEG 2000 kind are not read");
  if (kxByteReader(head, sizeof(head)).Read<uint32_t>(0) != kMagic ||
      std::string(reinterpret_cast<char*>(head + kHeaderBytes), 32) != kFileSignature)
    throw std::runtime_error("the file does not begin with an ND2 signature");
  // "Ver3.0": the major version follows "Ver".
  if (std::string(reinterpret_cast<char*>(head + kHeaderBytes + 32), 3) == "Ver" &&
      head[kHeaderBytes + 35] < '3')
    throw std::runtime_error("ND2 files of version " +
                             std::string(1, static_cast<char>(head[kHeaderBytes + 35])) +
                             " are not read");
  // The file ends with the map's signature and the map chunk's offset.
  uint8_t tail[40];
  Read(fileSize - sizeof(tail), tail, sizeof(tail));
  if (std::string(reinterpret_cast<char*>(tail), 32) != kxNd2ChunkMap::kSignature)
    throw std::runtime_error("the ND2 chunk map is missing: the file is cut short or was not closed");
  const kxNd2ChunkMap::cEntry mapEntry{kxByteReader(tail, sizeof(tail)).Read<uint64_t>(32), 0};
  if (mapEntry.mOffset >= fileSize)
    throw std::runtime_error("the ND2 chunk map's offset lies outside the file");
  uint8_t header[kHeaderBytes];
  Read(mapEntry.mOffset, header, sizeof(header));
  const uint64_t mapBytes = kxByteReader(header, sizeof(header)).Read<uint64_t>(8);
  const uint64_t start = LocateData(mapEntry, kMapName);
  if (mapBytes > fileSize - start || mapBytes > kMaxMetadataBytes)
    throw std::runtime_error("the ND2 chunk map's length does not fit the file");
  std::vector<uint8_t> data(static_cast<size_t>(mapBytes));
  Read(start, data.data(), data.size());
  mMap = kxNd2ChunkMap::Parse(data.data(), data.size(), fileSize);
}

bool kxNd2File::HasMagic(const std::string& head)
{
  kxByteReader fields(reinterpret_cast<const uint8_t*>(head.data()), head.size());
  const uint32_t magic = fields.Read<uint32_t>(0);
  return fields.GetError().empty() && magic == kMagic;
}

const std::string& kxNd2File::GetPath() const
{
  return mFile.GetPath();
}

uint64_t kxNd2File::GetFileSize() const
{
  return mFile.GetSize();
}

const kxNd2ChunkMap& kxNd2File::GetMap() const
{
  return mMap;
}

bool kxNd2File::ReadChunk(const std::string& name, std::vector<uint8_t>& data)
{
  const kxNd2ChunkMap::cEntry* entry = mMap.Find(name);
  if (!entry)
    return false;
  const uint64_t start = LocateData(*entry, name);
  if (entry->mSize > kMaxMetadataBytes)
    throw std::runtime_error("the ND2 chunk " + name + " is implausibly large");
  data.resize(static_cast<size_t>(entry->mSize));
  Read(start, data.data(), data.size());
  return true;
}

uint64_t kxNd2File::LocateData(const kxNd2ChunkMap::cEntry& entry, const std::string& name)
{
  uint8_t header[kHeaderBytes];
  if (entry.mOffset > mFile.GetSize() || mFile.GetSize() - entry.mOffset < kHeaderBytes)
    throw std::runtime_error("the ND2 chunk " + name + " lies outside the file");
  Read(entry.mOffset, header, sizeof(header));
  kxByteReader fields(header, sizeof(header));
  const uint32_t magic = fields.Next<uint32_t>();
  const uint64_t nameBytes = fields.Next<uint32_t>();
  const uint64_t dataBytes = fields.Next<uint64_t>();
  fields.Check("the header of ND2 chunk " + name);
  const uint64_t start = entry.mOffset + kHeaderBytes + nameBytes;
  if (magic != kMagic || nameBytes > kMaxNameBytes || nameBytes < name.size() ||
      start > mFile.GetSize() || dataBytes > mFile.GetSize() - start ||
      (entry.mSize != 0 && dataBytes < entry.mSize))
    throw std::runtime_error("the header of ND2 chunk " + name + " is damaged");
  std::string stored(name.size(), '\0');
  Read(entry.mOffset + kHeaderBytes, stored.data(), stored.size());
  if (stored != name)
    throw std::runtime_error("the ND2 chunk map points at another chunk than " + name);
  return start;
}

void kxNd2File::Read(uint64_t offset, void* target, uint64_t size)
{
  mFile.Read(offset, target, size);
}
