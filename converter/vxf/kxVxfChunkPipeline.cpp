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
} // namespace

const kxVxfBytes& kxVxfChunkPipeline::cChunk::GetStored(const kxVxfChunkCodec& codec) const
{
  return codec.IsIdentity() ? mRaw : mEncoded;
}

kxVxfChunkPipeline::kxVxfChunkPipeline(const kxVxfChunkCodec& codec, uint32_t threads, cStoreFunction store)
  : mCodec(codec), mStore(std::move(store)),
    mMaxInFlight(GetMaxChunksInFlight(threads))
{
  try {
    if (!mCodec.IsIdentity()) {
      for (uint32_t i = 0; i < std::max<uint32_t>(threads, 1); ++i) {
        mWorkers.emplace_back([this] { RunWorker(); });
      }
    }
    mStoreThread = std::thread([this] { RunStore(); });
  } catch (const std::system_error& error) {
    // The threads started end before the error passes on.
    Stop();
    throw std::runtime_error(std::string("cannot start a thread: ") + error.what());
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
  for (std::thread& worker : mWorkers) {
    worker.join();
  }
  if (mStoreThread.joinable()) {
    mStoreThread.join();
  }
}

kxVxfChunkPipeline::cChunkPtr kxVxfChunkPipeline::Acquire()
{
  std::unique_lock<std::mutex> lock(mMutex);
  mChanged.wait(lock, [this] { return mError != nullptr || mInFlight < mMaxInFlight; });
  ThrowIfFailed();
  ++mInFlight;
  if (mFree.empty()) {
    return std::make_unique<cChunk>();
  }
  cChunkPtr chunk = std::move(mFree.back());
  mFree.pop_back();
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
  while (mError == nullptr && mInFlight > 0) {
    mChanged.wait_for(lock, std::chrono::milliseconds(50));
    lock.unlock();
    poll();
    lock.lock();
  }
  ThrowIfFailed();
}

uint64_t kxVxfChunkPipeline::GetStoredCount() const
{
  return mStored.load();
}

std::size_t kxVxfChunkPipeline::GetMaxChunksInFlight(uint32_t threads)
{
  return std::min<std::size_t>(2 * std::max<uint32_t>(threads, 1) + 2, kMaxChunksInFlight);
}

void kxVxfChunkPipeline::RunWorker()
{
  kxVxfChunkCodec::cWorkspace workspace;
  std::unique_lock<std::mutex> lock(mMutex);
  for (;;) {
    mChanged.wait(lock, [this] { return mStopping || !mToEncode.empty(); });
    if (mStopping) {
      return;
    }
    cChunkPtr chunk = std::move(mToEncode.front());
    mToEncode.pop_front();
    lock.unlock();
    try {
      mCodec.Encode(chunk->mRaw.data(), chunk->mRaw.size(), chunk->mEncoded, workspace);
    } catch (...) {
      Fail(std::current_exception());
    }
    lock.lock();
    mToStore.push_back(std::move(chunk));
    mChanged.notify_all();
  }
}

void kxVxfChunkPipeline::RunStore()
{
  std::unique_lock<std::mutex> lock(mMutex);
  for (;;) {
    mChanged.wait(lock, [this] { return mStopping || !mToStore.empty(); });
    if (mStopping) {
      return;
    }
    cChunkPtr chunk = std::move(mToStore.front());
    mToStore.pop_front();
    const bool failed = mError != nullptr;
    lock.unlock();
    if (!failed) {
      try {
        mStore(*chunk);
        ++mStored;
      } catch (...) {
        Fail(std::current_exception());
      }
    }
    lock.lock();
    mFree.push_back(std::move(chunk));
    --mInFlight;
    mChanged.notify_all();
  }
}

void kxVxfChunkPipeline::Fail(std::exception_ptr error)
{
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mError == nullptr) {
      mError = error;
    }
  }
  mChanged.notify_all();
}

void kxVxfChunkPipeline::ThrowIfFailed()
{
  if (mError != nullptr) {
    std::rethrow_exception(mError);
  }
}
