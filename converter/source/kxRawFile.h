#pragma once

#include <cstdint>
#include <string>

// A regular file opened read-only for reads at given offsets. The open does
// not block (a FIFO put where a file was expected is refused by fstat).
class kxRawFile
{
public:
  // Throws std::runtime_error naming `path` when it is not a readable regular file.
  explicit kxRawFile(const std::string& path);
  ~kxRawFile();
  kxRawFile(const kxRawFile&) = delete;
  kxRawFile& operator=(const kxRawFile&) = delete;

  const std::string& GetPath() const;
  uint64_t GetSize() const;
  // Reads exactly `size` bytes at `offset`; throws std::runtime_error when
  // the file ends before them or cannot be read.
  void Read(uint64_t offset, uint64_t size, void* target) const;
  // Reads up to `size` bytes at `offset`, fewer only at the end of the file.
  uint64_t ReadSome(uint64_t offset, uint64_t size, void* target) const;

private:
  std::string mPath;
  int mDescriptor = -1;
  uint64_t mSize = 0;
};
