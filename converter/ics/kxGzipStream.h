#pragma once

#include <atomic>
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
// decompressed about twice instead of once per channel. Bytes behind the
// last checkpoint can also be read by several threads at once, each with a
// stream of its own resumed from a checkpoint, so that the second time is
// spread over them.
class kxGzipStream
{
public:
  // Checkpoints at most, and the least step between them.
  static constexpr uint64_t kMaxCheckpoints = 512;
  static constexpr uint64_t kMinStepBytes = 128ull << 10;
  // What one checkpoint holds at most: zlib's state and its 32 KiB window.
  static constexpr uint64_t kCheckpointBytes = 48ull << 10;
  // What one ReadBehind holds while it runs: its buffers and zlib's state.
  static constexpr uint64_t kBehindBytes = 192ull << 10;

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
  // As Read, when the bytes lie behind the last checkpoint, and safe on
  // several threads at once while no Read runs (a Read keeps checkpoints,
  // which ReadBehind copies); false, having read nothing, when they do not.
  bool ReadBehind(uint64_t offset, uint64_t size, uint8_t* target) const;
  // Bytes this stream holds while reading: its buffers, zlib's state and
  // the checkpoints, no more of them than the stream's size has steps.
  uint64_t GetHeldBytes() const;
  // Decompressed bytes so far, those passed over included, by Read and by
  // ReadBehind.
  uint64_t GetInflatedBytes() const;
  uint64_t GetInflatedBehindBytes() const;

private:
  struct cCheckpoint
  {
    z_stream mState{};
    uint64_t mPosition = 0;
    uint64_t mFileOffset = 0;
  };
  // A stream being decompressed and its buffers.
  struct cCursor
  {
    z_stream mStream{};
    bool mOpen = false;
    // Next byte of the file to feed, next decompressed byte to come.
    uint64_t mFileOffset = 0;
    uint64_t mPosition = 0;
    bool mEnded = false;
    std::vector<uint8_t> mInput;
    // Where bytes passed over go, up to mDropBytes at a time.
    std::vector<uint8_t> mDropped;
    uint64_t mDropBytes;

    cCursor(uint64_t inputBytes, uint64_t dropBytes) : mInput(inputBytes), mDropBytes(dropBytes) {}
    ~cCursor();
    cCursor(const cCursor&) = delete;
    // Ends zlib's state, if it has one.
    void Close();
    cCursor& operator=(const cCursor&) = delete;
  };

  // `cursor` from the start of the stream, or from `checkpoint`.
  void Restart(cCursor& cursor) const;
  void Resume(cCursor& cursor, const cCheckpoint& checkpoint) const;
  // The last checkpoint at or before `offset`, none before the first.
  const cCheckpoint* FindCheckpoint(uint64_t offset) const;
  // Decompresses the next `size` bytes of `cursor` into `target` (null:
  // dropped). With `kept`, stops at each checkpoint not yet kept there and
  // keeps it.
  void Inflate(cCursor& cursor, uint64_t size, uint8_t* target,
               std::vector<std::unique_ptr<cCheckpoint>>* kept) const;
  // Passes over the bytes of `cursor` up to `offset`, which lies at or
  // ahead of it, then inflates `size` bytes into `target`; returns the
  // bytes decompressed.
  uint64_t InflateAt(cCursor& cursor, uint64_t offset, uint64_t size, uint8_t* target,
                     std::vector<std::unique_ptr<cCheckpoint>>* kept) const;

  std::shared_ptr<const kxRawFile> mFile;
  uint64_t mStart;
  uint64_t mSize;
  uint64_t mStep;
  cCursor mCursor;
  uint64_t mInflated = 0;
  mutable std::atomic<uint64_t> mInflatedBehind{0};
  // At mStep, 2 * mStep, ..., as far as the stream has come.
  std::vector<std::unique_ptr<cCheckpoint>> mCheckpoints;
};
