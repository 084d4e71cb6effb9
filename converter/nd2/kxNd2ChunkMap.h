#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The chunk map at the end of an ND2 file: each entry is a chunk's name up to
// and including its '!', then the file offset of the chunk's header and the
// length of its data, both 64-bit; the entry named kSignature ends the map.
class kxNd2ChunkMap
{
public:
  static constexpr const char* kSignature = "ND2 CHUNK MAP SIGNATURE 0000001!";

  struct cEntry
  {
    uint64_t mOffset = 0;
    uint64_t mSize = 0;
  };

  // The entries of the map chunk's data. Throws std::runtime_error with a
  // one-line reason when an entry is cut off or points outside a file of
  // `fileSize` bytes.
  static kxNd2ChunkMap Parse(const uint8_t* data, size_t size, uint64_t fileSize);

  // Null when the map has no chunk of that name.
  const cEntry* Find(const std::string& name) const;
  // The chunk of frame `index` ("ImageDataSeq|index!"), null when missing.
  const cEntry* FindFrame(uint64_t index) const;
  // Frames 0, 1, ... present without a gap.
  uint64_t CountFrames() const;
  // The largest data length of a frame chunk.
  uint64_t GetLargestFrame() const;

private:
  std::map<std::string, cEntry> mEntries;
  // Frame chunks by number; mOffset 0 where the map has none.
  std::vector<cEntry> mFrames;
};
