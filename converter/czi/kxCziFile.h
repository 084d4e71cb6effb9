#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kxRawFile.h"

// One CZI file opened read-only through kxRawFile. Every read is checked against the file's length and fails with a
// one-line error naming what was being read. Small reads (segment and
// subblock headers) go through one read-ahead window, so that walking
// neighbouring headers costs one system call per window; reads of pixels go
// to the file directly.
class kxCziFile
{
public:
  // A segment's 32-byte header: its id ("ZISRAWSUBBLOCK") and where its data
  // starts and ends, checked to lie within the file.
  struct cSegment
  {
    std::string mId;
    uint64_t mDataOffset = 0;
    uint64_t mDataSize = 0;
  };

  static constexpr uint64_t kSegmentHeaderBytes = 32;

  // Throws std::runtime_error when `path` is not a readable regular file.
  explicit kxCziFile(const std::string& path);
  kxCziFile(const kxCziFile&) = delete;
  kxCziFile& operator=(const kxCziFile&) = delete;

  const std::string& GetPath() const;
  uint64_t GetSize() const;
  // Reads exactly `size` bytes at `offset`; throws naming `what` when they
  // are not all in the file.
  void Read(uint64_t offset, void* target, uint64_t size, const std::string& what);
  // Reads as Read does but never through the window, so that several
  // threads may read side by side.
  void ReadShared(uint64_t offset, void* target, uint64_t size, const std::string& what) const;
  // Starts reading the bytes at `offset` in the background (kxRawFile::Prefetch).
  void Prefetch(uint64_t offset, uint64_t size) const;
  // The header of the segment at `offset`, which must be `id`; its used size
  // (the allocated size when it gives none) must lie within the file.
  cSegment ReadSegment(uint64_t offset, const std::string& id, const std::string& what);
  // The segment whose kSegmentHeaderBytes of header at `offset` are
  // `header`, checked as ReadSegment checks it.
  cSegment ParseSegment(const uint8_t* header, uint64_t offset, const std::string& id,
                        const std::string& what) const;

private:
  void CheckRange(uint64_t offset, uint64_t size, const std::string& what) const;

  kxRawFile mFile;
  std::vector<uint8_t> mWindow;
  uint64_t mWindowStart = 0;
  uint64_t mWindowLength = 0;
};
