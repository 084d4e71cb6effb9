#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kxRawFile.h"
#include "kxTiffFile.h"

// A compound file (OLE2 structured storage) read from its headers: the
// sector allocation table, the mini table and the directory tree, every
// sector number checked against the file and every chain against loops.
// Streams are handed out as the file's byte ranges that hold them, so their
// contents are read straight from the file.
class kxOle2File
{
public:
  struct cStream
  {
    std::string mName;
    // Name of the storage holding it, "" for the root.
    std::string mStorage;
    uint64_t mSize = 0;
  };

  // Throws std::runtime_error naming the damage when `path` is no readable
  // compound file.
  explicit kxOle2File(const std::string& path);
  kxOle2File(const kxOle2File&) = delete;
  kxOle2File& operator=(const kxOle2File&) = delete;

  // Every stream of the tree, in the directory's order.
  const std::vector<cStream>& GetStreams() const { return mStreams; }
  // The first stream named `name`, null when none.
  const cStream* FindStream(const std::string& name) const;
  // Where the stream's bytes lie in the file, in order, adjacent ranges
  // joined. Throws when its chain is cut short, loops or leaves the file.
  std::vector<kxTiffFile::cExtent> GetExtents(const cStream& stream) const;
  // The stream's bytes; throws as GetExtents, or when it is over `maxBytes`.
  std::string Read(const cStream& stream, uint64_t maxBytes) const;

  // True when `head` starts with the compound file signature.
  static bool HasSignature(const std::string& head);

private:
  void Load();
  // The allocation table, from the sector list the header starts and the
  // DIFAT chain continues.
  void ReadFat(const uint8_t* header, uint32_t fatSectors, uint32_t difatSector, uint32_t difatSectors);
  // The directory's entries, the root first.
  std::vector<uint8_t> ReadDirectory(uint32_t firstDirectory) const;
  // The root's mini stream and the mini table of the small streams in it.
  void ReadMiniStream(const std::vector<uint8_t>& entries, uint16_t major, uint32_t firstMiniFat,
                      uint32_t miniFatSectors);
  // The streams of the tree below the root: each storage's children form a
  // red-black tree through the left and right links.
  void ReadTree(const std::vector<uint8_t>& entries, uint16_t major);
  // Reads exactly `size` bytes at `offset` of the file (not of a stream).
  void ReadAt(uint64_t offset, void* target, uint64_t size) const;
  // Sectors of the chain from `start` in `table`; at most `limit` of them
  // when `limit` is not 0, in which case the chain must hold that many.
  std::vector<uint32_t> FollowChain(const std::vector<uint32_t>& table, uint32_t start, uint64_t limit,
                                    const char* what) const;
  void AddRange(std::vector<kxTiffFile::cExtent>& extents, uint64_t offset, uint64_t length) const;

  kxRawFile mFile;
  uint64_t mFileSize;
  uint32_t mSectorShift = 9;
  uint32_t mMiniShift = 6;
  uint32_t mMiniCutoff = 4096;
  std::vector<uint32_t> mFat;
  std::vector<uint32_t> mMiniFat;
  // Sectors of the root's mini stream, which holds the small streams.
  std::vector<uint32_t> mMiniStreamSectors;
  uint64_t mMiniStreamSize = 0;
  std::vector<cStream> mStreams;
  // First sector of each of mStreams.
  std::vector<uint32_t> mStreamStarts;
};
