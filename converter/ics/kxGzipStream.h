#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

class kxRawFile;

// The decompressed bytes of a gzip stream in a file, read forward: a read
// behind the last one starts decompressing again from the beginning.
class kxGzipStream
{
public:
  // Bytes this stream holds while reading (buffers and zlib's state).
  static constexpr uint64_t kHeldBytes = (2ull << 20) + (256ull << 10);

  // The stream starts at byte `start` of `file`.
  kxGzipStream(std::shared_ptr<const kxRawFile> file, uint64_t start);
  ~kxGzipStream();
  kxGzipStream(const kxGzipStream&) = delete;
  kxGzipStream& operator=(const kxGzipStream&) = delete;

  // Exactly `size` decompressed bytes from `offset`; throws
  // std::runtime_error when the stream is damaged or ends before them.
  void Read(uint64_t offset, uint64_t size, uint8_t* target);

private:
  void Restart();
  // Decompresses the next `size` bytes into `target` (null: dropped).
  void Inflate(uint64_t size, uint8_t* target);

  std::shared_ptr<const kxRawFile> mFile;
  uint64_t mStart;
  z_stream mStream{};
  bool mOpen = false;
  // Next byte of the file to feed, next decompressed byte to come.
  uint64_t mFileOffset = 0;
  uint64_t mPosition = 0;
  bool mEnded = false;
  std::vector<uint8_t> mInput;
  std::vector<uint8_t> mDropped;
};
