#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kxNd2ChunkMap.h"
#include "kxRawFile.h"

// An ND2 file of version 3 opened read-only: a sequence of chunks, each a
// 16-byte header (magic 0x0ABECEDA, name length, data length), the name and
// the data, found through the chunk map whose offset the file's last eight
// bytes give, read through kxRawFile; every offset is checked against the
// file's length.
class kxNd2File
{
public:
  static constexpr uint32_t kMagic = 0x0ABECEDA;
  // The largest metadata chunk read whole; real ones are below a megabyte.
  static constexpr uint64_t kMaxMetadataBytes = 64ull << 20;

  // Throws std::runtime_error with a one-line reason when `path` is not a
  // readable ND2 file of version 3 or its chunk map is damaged.
  explicit kxNd2File(const std::string& path);
  kxNd2File(const kxNd2File&) = delete;
  kxNd2File& operator=(const kxNd2File&) = delete;

  // True when `head`, a file's first bytes, starts with an ND2 chunk.
  static bool HasMagic(const std::string& head);

  const std::string& GetPath() const;
  uint64_t GetFileSize() const;
  const kxNd2ChunkMap& GetMap() const;

  // The data of chunk `name`, false when the map has no such chunk. Throws
  // when the chunk's header disagrees with the map or the data exceeds
  // kMaxMetadataBytes.
  bool ReadChunk(const std::string& name, std::vector<uint8_t>& data);
  // Where the data of chunk `name` at `entry` begins in the file, from its
  // header; throws when the header is damaged.
  uint64_t LocateData(const kxNd2ChunkMap::cEntry& entry, const std::string& name);
  // Reads exactly `size` bytes at `offset`; throws when the file ends first.
  void Read(uint64_t offset, void* target, uint64_t size);

private:
  kxRawFile mFile;
  kxNd2ChunkMap mMap;
};
