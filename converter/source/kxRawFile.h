#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// A regular file opened read-only for reads at given offsets, the one every
// reader reads its input through. The open does not block (a FIFO put where
// a file was expected is refused by fstat on the open file).
class kxRawFile
{
public:
  // Why a file could not be opened: its errno, EINVAL when it is no regular
  // file.
  class cOpenFailure : public std::runtime_error
  {
  public:
    cOpenFailure(const std::string& text, int error);
    int mError;
  };

  // Throws cOpenFailure naming `path` when it is not a readable regular file.
  explicit kxRawFile(const std::string& path);
  ~kxRawFile();
  kxRawFile(const kxRawFile&) = delete;
  kxRawFile& operator=(const kxRawFile&) = delete;

  const std::string& GetPath() const;
  // When opened.
  uint64_t GetSize() const;
  // Reads exactly `size` bytes at `offset`; throws std::runtime_error naming
  // the path, offset and length when the file ends before them or cannot be
  // read.
  void Read(uint64_t offset, void* target, uint64_t size) const;
  // Reads up to `size` bytes at `offset`, fewer only at the end of the file;
  // throws std::runtime_error when the file cannot be read.
  uint64_t ReadSome(uint64_t offset, void* target, uint64_t size) const;
  // As ReadSome, without throwing: -1 when the file cannot be read (errno
  // says why), for callers inside C libraries.
  int64_t ReadSomeOrFail(uint64_t offset, void* target, uint64_t size) const;
  // Asks the system to start reading `size` bytes at `offset` in the
  // background, so that many scattered small reads wait on the disk side by
  // side rather than one after another. Only a hint: nothing fails.
  void Prefetch(uint64_t offset, uint64_t size) const;

private:
  std::string mPath;
  int mDescriptor = -1;
  uint64_t mSize = 0;
};
