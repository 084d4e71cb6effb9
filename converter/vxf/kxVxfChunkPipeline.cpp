#include "kxVxfChunkPipeline.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>

namespace
{
// Enough to keep every worker and the store busy, few enough to bound memory.
const std::size_t kMaxChunksInFlight = 48;

// Each worker keeps its shuffle buffer and encoder state from chunk to chunk.
kxVxfChunkCodec::cWorkspace& GetThreadWorkspace()
{
  thread_local kxVxfChunkCodec::cWorkspace workspace;
  return workspace;
}

// The pipeline whose worker this thread is, none on the writing thread.
thread_local const kxVxfChunkPipeline* tWorkerOf = nullptr;

// Workers started and not yet joined, of every pipeline.
std::atomic<int> gRunningThreads{0};
} // namespace

const uint8_t* kxVxfChunkPipeline::cChunk::GetStoredData(const kxVxfChunkCodec& codec) const
{
  return codec.IsIdentity() ? mRaw.data() : mEncoded.data();
}

std::size_t kxVxfChunkPipeline::cChunk::GetStoredSize(const kxVxfChunkCodec& codec) const
{
  return codec.IsIdentity() ? mRaw.size() : mEncoded.size();
}

kxVxfChunkPipeline::kxVxfChunkPipeline(const kxVxfChunkCodec& codec, uint32_t threads,
                                       cStoreFunction store)
  : mCodec(codec), mStore(std::move(store)),
    mMaxInFlight(GetMaxChunksInFlight(threads, !codec.IsIdentity()))
{
  // The threads started end before an error passes on: a thread left
  // joinable would end the process.
  try
  {
    mWorkers.reserve(GetStartedThreadCount(threads));
    for (uint32_t i = 0; i < GetStartedThreadCount(threads); ++i)
    {
      mWorkers.emplace_back([this] { RunWorker(); });
      ++gRunningThreads;
    }
  }
  catch (const std::system_error& error)
  {
    Stop();
    throw std::runtime_error(std::string("cannot start a thread: ") + error.what());
  }
  catch (...)
  {
    Stop();
    throw;
  }
}

kxVxfChunkPipeline::~kxVxfChunkPipeline()
{
  Stop();
}

void kxVxfChunkPipeline::Stop()
{
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mStopping = true;
  }
  mChanged.notify_all();
  for (std::thread& worker : mWorkers)
  {
    worker.join();
    --gRunningThreads;
  }
}

void kxVxfChunkPipeline::Run(std::size_t count, const std::function<void(std::size_t index)>& task)
{
  std::unique_lock<std::mutex> lock(mMutex);
  mTask = &task;
  mCount = count;
  mNext = 0;
  mTaskError = nullptr;
  mChanged.notify_all();
  while (RunTask(lock))
  {
  }
  mChanged.wait(lock, [this] { return mRunning == 0; });
  mTask = nullptr;
  if (mTaskError != nullptr)
  {
    std::exception_ptr error = mTaskError;
    mTaskError = nullptr;
    std::rethrow_exception(error);
  }
}

kxVxfChunkPipeline::cChunkPtr kxVxfChunkPipeline::Acquire()
{
  // Only workers encode: N encoder states for N threads, whichever thread
  // cuts the chunks.
  const bool worker = tWorkerOf == this;
  std::unique_lock<std::mutex> lock(mMutex);
  while (mError == nullptr && mInFlight >= mMaxInFlight)
    if (!RunStore(lock, false) && !(worker && RunEncode(lock)))
      mChanged.wait(lock);
  if (mError != nullptr)
    std::rethrow_exception(mError);
  ++mInFlight;
  cChunkPtr chunk;
  if (mFree.empty())
  {
    chunk = std::make_unique<cChunk>();
  }
  else
  {
    chunk = std::move(mFree.back());
    mFree.pop_back();
  }
  if (!mFreeRaw.empty())
  {
    chunk->mRaw = std::move(mFreeRaw.back());
    mFreeRaw.pop_back();
  }
  return chunk;
}

void kxVxfChunkPipeline::Submit(cChunkPtr chunk)
{
  {
    std::lock_guard<std::mutex> lock(mMutex);
    (mCodec.IsIdentity() ? mToStore : mToEncode).push_back(std::move(chunk));
  }
  mChanged.notify_all();
}

void kxVxfChunkPipeline::Finish(const std::function<void()>& poll)
{
  std::unique_lock<std::mutex> lock(mMutex);
  while (mError == nullptr && mInFlight > 0)
  {
    mChanged.wait_for(lock, std::chrono::milliseconds(50));
    lock.unlock();
    poll();
    lock.lock();
  }
  if (mError != nullptr)
    std::rethrow_exception(mError);
}

uint64_t kxVxfChunkPipeline::GetStoredCount() const
{
  return mStored.load();
}

int kxVxfChunkPipeline::GetRunningThreadCount()
{
  return gRunningThreads.load();
}

uint32_t kxVxfChunkPipeline::GetStartedThreadCount(uint32_t threads)
{
  return std::max<uint32_t>(threads, 1);
}

std::size_t kxVxfChunkPipeline::GetMaxChunksInFlight(uint32_t threads, bool encodes)
{
  const std::size_t workers = GetStartedThreadCount(threads);
  // While the writing thread reads the next slab, the workers have only the
  // chunks in flight to encode: with two each they ran dry before it was
  // read, with two and a half they did not. Chunks stored as they are wait
  // for the file alone.
  const std::size_t chunks = encodes ? 5 * workers / 2 : 2 * workers;
  return std::min<std::size_t>(chunks + 2, kMaxChunksInFlight);
}

void kxVxfChunkPipeline::RunWorker()
{
  tWorkerOf = this;
  std::unique_lock<std::mutex> lock(mMutex);
  while (!mStopping)
  {
    // A failure outside a chunk's or a task's own work (the queues' memory)
    // fails the pipeline, whose every wait ends on a failure; leaving the
    // thread would end the process.
    try
    {
      if (!RunStore(lock, true) && !RunTask(lock) && !RunEncode(lock))
        mChanged.wait(lock);
    }
    catch (...)
    {
      if (!lock.owns_lock())
        lock.lock();
      Fail(std::current_exception());
    }
  }
}

bool kxVxfChunkPipeline::RunStore(std::unique_lock<std::mutex>& lock, bool drain)
{
  if (mStoring || mToStore.empty() || mStopping)
    return false;
  mStoring = true;
  bool more = true;
  while (more)
  {
    cChunkPtr chunk = std::move(mToStore.front());
    mToStore.pop_front();
    const bool failed = mError != nullptr;
    lock.unlock();
    std::exception_ptr error;
    if (!failed)
    {
      try
      {
        mStore(*chunk);
        ++mStored;
      }
      catch (...)
      {
        error = std::current_exception();
      }
    }
    lock.lock();
    if (error != nullptr)
      Fail(error);
    if (mCodec.IsIdentity())
      mFreeRaw.push_back(std::move(chunk->mRaw));
    else
      mFreeEncoded.push_back(std::move(chunk->mEncoded));
    mFree.push_back(std::move(chunk));
    --mInFlight;
    mChanged.notify_all();
    more = drain && !mToStore.empty() && !mStopping;
  }
  mStoring = false;
  return true;
}

bool kxVxfChunkPipeline::RunTask(std::unique_lock<std::mutex>& lock)
{
  if (mTask == nullptr || mNext >= mCount || mTaskError != nullptr || mStopping)
    return false;
  const std::size_t index = mNext++;
  const std::function<void(std::size_t)>& task = *mTask;
  ++mRunning;
  lock.unlock();
  std::exception_ptr error;
  try
  {
    task(index);
  }
  catch (...)
  {
    error = std::current_exception();
  }
  lock.lock();
  --mRunning;
  if (error != nullptr && mTaskError == nullptr)
    mTaskError = error;
  if (mRunning == 0)
    mChanged.notify_all();
  return true;
}

bool kxVxfChunkPipeline::RunEncode(std::unique_lock<std::mutex>& lock)
{
  if (mToEncode.empty() || mStopping)
    return false;
  cChunkPtr chunk = std::move(mToEncode.front());
  mToEncode.pop_front();
  if (!mFreeEncoded.empty())
  {
    chunk->mEncoded = std::move(mFreeEncoded.back());
    mFreeEncoded.pop_back();
  }
  lock.unlock();
  std::exception_ptr error;
  try
  {
    mCodec.Encode(chunk->mRaw.data(), chunk->mRaw.size(), chunk->mEncoded, GetThreadWorkspace());
  }
  catch (...)
  {
    error = std::current_exception();
  }
  lock.lock();
  if (error != nullptr)
    Fail(error);
  mFreeRaw.push_back(std::move(chunk->mRaw));
  // A failed chunk goes on to the store, which drops it and frees its place.
  mToStore.push_back(std::move(chunk));
  mChanged.notify_all();
  return true;
}

void kxVxfChunkPipeline::Fail(std::exception_ptr error)
{
  if (mError == nullptr)
    mError = error;
  mChanged.notify_all();
}
