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

// The writer's one pool of workers: N threads for N granted run the batches
// of slab tasks that the writing thread hands over (cutting a slab into
// chunks, reducing it into the next level), encode the chunks and store
// them, one store at a time and in any order. A worker stores first, then
// takes the batch's tasks, then encodes: the file is the one serial part.
// At most a fixed number of chunks are in flight; a worker that wants
// another encodes or stores while it waits (the writing thread only stores),
// so memory stays bounded however fast the slabs come and no worker waits
// for work that only it could do. A chunk holds its elements until it is
// encoded and its encoded bytes until it is stored, each taken from a pool
// of its own: the chunks that wait to be encoded hold no encoded buffer.
class kxVxfChunkPipeline
{
public:
  struct cChunk
  {
    std::size_t mLevel = 0;
    std::array<uint64_t, 5> mOffset{};
    // The chunk's elements; its size is the chunk's byte size. Given back
    // to the pipeline once encoded, unless the codec is the identity.
    kxVxfBytes mRaw;
    // Filled by the pipeline.
    kxVxfEncodedBytes mEncoded;

    // What the store function writes: the encoded chunk, or mRaw when the
    // codec is the identity.
    const uint8_t* GetStoredData(const kxVxfChunkCodec& codec) const;
    std::size_t GetStoredSize(const kxVxfChunkCodec& codec) const;
  };
  using cChunkPtr = std::unique_ptr<cChunk>;
  // Runs on one thread at a time; throws to fail the pipeline.
  using cStoreFunction = std::function<void(const cChunk& chunk)>;

  // Throws std::runtime_error when a thread cannot be started.
  kxVxfChunkPipeline(const kxVxfChunkCodec& codec, uint32_t threads, cStoreFunction store);
  // Stops and joins every worker; chunks still queued are dropped.
  ~kxVxfChunkPipeline();

  kxVxfChunkPipeline(const kxVxfChunkPipeline&) = delete;
  kxVxfChunkPipeline& operator=(const kxVxfChunkPipeline&) = delete;

  // Calls task(i) once for each i below count, in any order, on the workers
  // and the calling thread, and waits for all of them. The first exception
  // is rethrown once every task has ended; tasks not yet started are
  // skipped. One batch at a time, from one thread.
  void Run(std::size_t count, const std::function<void(std::size_t index)>& task);

  // A free chunk (contents unspecified); while too many are in flight it
  // stores others, or on a worker encodes them, else waits. Rethrows the
  // first failure of an encode or of the store.
  // The limit of chunks in flight relies on this rule: a thread holds at
  // most one chunk it has not submitted, and submits it before it acquires
  // the next. A thread waiting here then holds none, so each chunk in flight
  // is either submitted, and a waiting thread stores or encodes it and frees
  // a place, or held by a thread that goes on to submit it. Threads that
  // each held one and asked for another could wait for ever for a place
  // only their own chunks would free.
  cChunkPtr Acquire();
  void Submit(cChunkPtr chunk);
  // Waits until every submitted chunk is stored, calling `poll` now and
  // then, and rethrows the first failure.
  void Finish(const std::function<void()>& poll);

  uint64_t GetStoredCount() const;

  // The workers of every pipeline of the process that have started and are
  // not yet joined: the threads the converter runs besides its main one.
  static int GetRunningThreadCount();

  // The workers a pipeline for `threads` starts.
  static uint32_t GetStartedThreadCount(uint32_t threads);

  // The most chunks in flight at once with `threads` workers, for a codec
  // that encodes or for the identity.
  static std::size_t GetMaxChunksInFlight(uint32_t threads, bool encodes);

private:
  // Ends and joins the threads.
  void Stop();
  void RunWorker();
  // Each takes one piece of work if there is one, runs it with the lock
  // released and returns whether it did.
  // A draining store goes on while chunks are ready, so that an idle worker
  // writes the file for as long as there is something to write; a thread
  // that waits for a chunk place in the middle of a slab task stores one,
  // or the writing thread would wait for the whole queue.
  bool RunStore(std::unique_lock<std::mutex>& lock, bool drain);
  bool RunTask(std::unique_lock<std::mutex>& lock);
  bool RunEncode(std::unique_lock<std::mutex>& lock);
  // With the lock held: keeps the first failure of an encode or a store.
  void Fail(std::exception_ptr error);

  const kxVxfChunkCodec& mCodec;
  cStoreFunction mStore;
  std::size_t mMaxInFlight;
  std::mutex mMutex;
  std::condition_variable mChanged;
  // Chunks.
  std::deque<cChunkPtr> mToEncode;
  std::deque<cChunkPtr> mToStore;
  std::vector<cChunkPtr> mFree;
  std::vector<kxVxfBytes> mFreeRaw;
  std::vector<kxVxfEncodedBytes> mFreeEncoded;
  std::size_t mInFlight = 0;
  bool mStoring = false;
  std::exception_ptr mError;
  std::atomic<uint64_t> mStored{0};
  // The current batch.
  const std::function<void(std::size_t)>* mTask = nullptr;
  std::size_t mCount = 0;
  std::size_t mNext = 0;
  std::size_t mRunning = 0;
  std::exception_ptr mTaskError;
  bool mStopping = false;
  std::vector<std::thread> mWorkers;
};
