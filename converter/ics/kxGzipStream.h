#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

class kxRawFile;

// The decompressed bytes of a gzip stream in a file, read forward. On its
// way the stream keeps checkpoints (zlib's state and window) at even steps,
// so that a read behind the last one, or far ahead of it, resumes from the
// checkpoint before it instead of decompressing everything between: a file
// whose channels lie inside its planes, read channel after channel, is
// decompressed about twice instead of once per channel.
class kxGzipStream
{
public:
  // Checkpoints at most, and the least step between them.
  static constexpr uint64_t kMaxCheckpoints = 512;
  static constexpr uint64_t kMinStepBytes = 128ull << 10;
  // What one checkpoint holds at most: zlib's state and its 32 KiB window.
  static constexpr uint64_t kCheckpointBytes = 48ull << 10;
  // Bytes this stream holds while reading: buffers, zlib's state and the
  // checkpoints.
  static constexpr uint64_t kHeldBytes =
    (2ull << 20) + (256ull << 10) + kMaxCheckpoints * kCheckpointBytes;

  // The stream starts at byte `start` of `file`; `size` is how many
  // decompressed bytes will be read at most, which sets the checkpoints'
  // step.
  kxGzipStream(std::shared_ptr<const kxRawFile> file, uint64_t start, uint64_t size);
  ~kxGzipStream();
  kxGzipStream(const kxGzipStream&) = delete;
  kxGzipStream& operator=(const kxGzipStream&) = delete;

  // Exactly `size` decompressed bytes from `offset`; throws
  // std::runtime_error when the stream is damaged or ends before them.
  void Read(uint64_t offset, uint64_t size, uint8_t* target);
  // Decompressed bytes so far, those passed over included.
  uint64_t GetInflatedBytes() const;

private:
  struct cCheckpoint
  {
    z_stream mState{};
    uint64_t mPosition = 0;
    uint64_t mFileOffset = 0;
  };

  void Restart();
  // Continues from `checkpoint`.
  void Resume(const cCheckpoint& checkpoint);
  // Decompresses the next `size` bytes into `target` (null: dropped).
  void Inflate(uint64_t size, uint8_t* target);

  std::shared_ptr<const kxRawFile> mFile;
  uint64_t mStart;
  uint64_t mStep;
  z_stream mStream{};
  bool mOpen = false;
  // Next byte of the file to feed, next decompressed byte to come.
  uint64_t mFileOffset = 0;
  uint64_t mPosition = 0;
  bool mEnded = false;
  uint64_t mInflated = 0;
  std::vector<uint8_t> mInput;
  std::vector<uint8_t> mDropped;
  // At mStep, 2 * mStep, ..., as far as the stream has come.
  std::vector<std::unique_ptr<cCheckpoint>> mCheckpoints;
};
