#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kxRawFile.h"

// One LIF container opened read-only: the header block, whose metadata is
// UTF-16LE XML, then memory blocks of raw pixels, each named by an id. The
// constructor reads the header, the metadata and the headers of the memory
// blocks, never their pixels. Every size read is checked against the file's
// length; a memory block whose header cannot be read ends the walk, and what
// follows it counts as lost.
class kxLifFile
{
public:
  struct cBlock
  {
    std::string mId;
    // Of the block's pixels in the file.
    uint64_t mOffset = 0;
    // As its header declares, and as the file holds them: fewer when the
    // file is cut short.
    uint64_t mSize = 0;
    uint64_t mPresent = 0;
  };

  // Metadata of more UTF-16 bytes is refused rather than held twice over.
  static constexpr uint64_t kMaxMetadataBytes = 256ull << 20;

  // Opens `path` when it is a regular file. Throws std::runtime_error with
  // a one-line reason when it is not a readable LIF file.
  explicit kxLifFile(const std::string& path);
  kxLifFile(const kxLifFile&) = delete;
  kxLifFile& operator=(const kxLifFile&) = delete;

  // True when `head`, the first bytes of a file, start a LIF header block.
  static bool HasLifMagic(const std::string& head);

  // The metadata converted to UTF-8.
  const std::string& GetMetadata() const;
  // The memory block of `id`, null when the file holds none by that name.
  const cBlock* FindBlock(const std::string& id) const;
  // Where the walk through the memory blocks stopped before the end of the
  // file, as text ("the file is cut short at byte N"); "" for an intact file.
  const std::string& GetDamage() const;

  // Reads exactly `size` bytes at `offset`; throws std::runtime_error when
  // the file holds fewer.
  void Read(uint64_t offset, void* target, uint64_t size) const;

private:
  // Bytes read at `offset`, fewer only at the end of the file.
  uint64_t ReadSome(uint64_t offset, uint8_t* target, uint64_t size) const;
  void ReadHeader();
  void ReadBlocks(uint64_t offset);

  kxRawFile mFile;
  std::string mMetadata;
  std::vector<cBlock> mBlocks;
  std::string mDamage;
};
