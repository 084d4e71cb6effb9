#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kxVxfChunkCodec.h"

// Chunks on their way from the producer to the file: N worker threads encode
// them, one thread stores them, in any order. At most a fixed number of
// chunks are in flight; the producer waits for a free one, so memory stays
// bounded however fast it produces.
class kxVxfChunkPipeline
{
public:
  struct cChunk
  {
    std::size_t mLevel = 0;
    std::array<uint64_t, 5> mOffset{};
    // The chunk's elements; its size is the chunk's byte size.
    kxVxfBytes mRaw;
    // What the store function writes: the encoded chunk, or mRaw when the
    // codec is the identity.
    kxVxfBytes mEncoded;

    const kxVxfBytes& GetStored(const kxVxfChunkCodec& codec) const;
  };
  using cChunkPtr = std::unique_ptr<cChunk>;
  // Runs on the storing thread only; throws to fail the pipeline.
  using cStoreFunction = std::function<void(const cChunk& chunk)>;

  // Throws std::runtime_error when a thread cannot be started.
  kxVxfChunkPipeline(const kxVxfChunkCodec& codec, uint32_t threads, cStoreFunction store);
  // Stops and joins every thread; chunks still queued are dropped.
  ~kxVxfChunkPipeline();

  kxVxfChunkPipeline(const kxVxfChunkPipeline&) = delete;
  kxVxfChunkPipeline& operator=(const kxVxfChunkPipeline&) = delete;

  // A free chunk (contents unspecified); waits while too many are in
  // flight. Rethrows the first failure of a worker or of the store.
  cChunkPtr Acquire();
  void Submit(cChunkPtr chunk);
  // Waits until every submitted chunk is stored, calling `poll` now and
  // then, and rethrows the first failure.
  void Finish(const std::function<void()>& poll);

  uint64_t GetStoredCount() const;

  // The most chunks in flight at once with `threads` encoders.
  static std::size_t GetMaxChunksInFlight(uint32_t threads);

private:
  // Ends and joins the threads.
  void Stop();
  void RunWorker();
  void RunStore();
  void Fail(std::exception_ptr error);
  void ThrowIfFailed();

  const kxVxfChunkCodec& mCodec;
  cStoreFunction mStore;
  std::size_t mMaxInFlight;
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::deque<cChunkPtr> mToEncode;
  std::deque<cChunkPtr> mToStore;
  std::vector<cChunkPtr> mFree;
  std::size_t mInFlight = 0;
  bool mStopping = false;
  std::exception_ptr mError;
  std::atomic<uint64_t> mStored{0};
  std::vector<std::thread> mWorkers;
  std::thread mStoreThread;
};
