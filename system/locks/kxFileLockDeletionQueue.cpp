#include "kxFileLockDeletionQueue.h"

#include <chrono>
#include <mutex>

#include "kxFileLockHandle.h"
#include "kxStopWatch.h"
#include "kxThread.h"

namespace
{
// The process's queue and whether Shutdown has ended queueing for good.
struct cQueueState
{
  kxMutex mMutex;
  std::shared_ptr<kxFileLockDeletionQueue> mQueue;
  bool mShutDown = false;
};

cQueueState& GetQueueState()
{
  // Never destroyed: locks may be given up during exit.
  static auto* state = new cQueueState();
  return *state;
}
} // namespace

kxFileLockDeletionQueue::cRunnable::cRunnable(int64_t passIntervalMs, int64_t flushLimitMs)
  : mPassIntervalMs(passIntervalMs), mFlushLimitMs(flushLimitMs)
{
}

void kxFileLockDeletionQueue::cRunnable::Run()
{
  while (!mTerminated)
  {
    kxStopWatch watch(true);
    Sweep();
    auto elapsedMs = static_cast<int64_t>(watch.GetElapsed() * 1000);
    if (elapsedMs >= mPassIntervalMs)
      continue;
    std::unique_lock<kxMutex> lock(mWaitMutex);
    mCondition.wait_for(lock, std::chrono::milliseconds(mPassIntervalMs - elapsedMs),
                        [this] { return mTerminated.load(); });
  }
}

void kxFileLockDeletionQueue::cRunnable::Add(const kxFileLockRegister::cLockEntry& entry)
{
  std::lock_guard<kxMutex> lock(mListMutex);
  mEntries.Add(entry);
}

bool kxFileLockDeletionQueue::cRunnable::Remove(const kxFileLockRegister::cLockEntry& entry)
{
  std::lock_guard<kxMutex> lock(mListMutex);
  return mEntries.Remove(entry);
}

bool kxFileLockDeletionQueue::cRunnable::IsEmpty() const
{
  std::lock_guard<kxMutex> lock(mListMutex);
  return mEntries.IsEmpty();
}

size_t kxFileLockDeletionQueue::cRunnable::GetCount() const
{
  std::lock_guard<kxMutex> lock(mListMutex);
  return mEntries.GetCount();
}

void kxFileLockDeletionQueue::cRunnable::Sweep()
{
  {
    std::lock_guard<kxMutex> lock(mListMutex);
    mEntries.Rewind();
  }
  while (true)
  {
    // A reclaim waits until the attempt on its entry is over.
    std::lock_guard<kxMutex> lock(mListMutex);
    if (!mEntries.HasCurrent())
      return;
    const kxFileLockRegister::cLockEntry& entry = mEntries.GetCurrent();
    if (kxFileLockHandle::ReleaseLockFile(entry.mPath, entry.mMode, kxFileLockHandle::ReleasedByQueue))
      mEntries.EraseCurrent();
    else
      mEntries.Advance();
  }
}

void kxFileLockDeletionQueue::cRunnable::Terminate()
{
  // The woken thread goes on only after the flush.
  std::lock_guard<kxMutex> lock(mWaitMutex);
  mTerminated = true;
  mCondition.notify_all();
  Flush();
}

void kxFileLockDeletionQueue::cRunnable::Flush()
{
  const auto start = std::chrono::steady_clock::now();
  while (!IsEmpty() &&
         std::chrono::steady_clock::now() - start <= std::chrono::milliseconds(mFlushLimitMs))
    Sweep();
}

std::shared_ptr<kxFileLockDeletionQueue> kxFileLockDeletionQueue::Instance()
{
  cQueueState& state = GetQueueState();
  std::lock_guard<kxMutex> lock(state.mMutex);
  if (!state.mQueue)
  {
    state.mQueue = std::make_shared<kxFileLockDeletionQueue>();
    state.mQueue->mClosed = state.mShutDown;
  }
  return state.mQueue;
}

void kxFileLockDeletionQueue::Enqueue(const kxString& path, int32_t mode)
{
  std::lock_guard<kxMutex> lock(mMutex);
  if (mClosed)
    return;
  if (!mRunnable)
    mRunnable = std::make_shared<cRunnable>();
  mRunnable->Add(kxFileLockRegister::cLockEntry{path, mode});
  if (!mThread)
  {
    mThread = std::make_shared<kxThread>(mRunnable, false);
    mThread->Start();
  }
}

bool kxFileLockDeletionQueue::Reclaim(const kxString& path, int32_t mode)
{
  std::lock_guard<kxMutex> lock(mMutex);
  return mRunnable && mRunnable->Remove(kxFileLockRegister::cLockEntry{path, mode});
}

void kxFileLockDeletionQueue::Shutdown()
{
  std::shared_ptr<kxFileLockDeletionQueue> queue;
  {
    cQueueState& state = GetQueueState();
    std::lock_guard<kxMutex> lock(state.mMutex);
    state.mShutDown = true;
    queue = std::move(state.mQueue);
  }
  if (queue)
    queue->Close();
}

void kxFileLockDeletionQueue::Close()
{
  std::lock_guard<kxMutex> lock(mMutex);
  mClosed = true;
  if (mRunnable)
    mRunnable->Terminate();
  if (mThread)
    mThread->Join();
  mThread.reset();
  mRunnable.reset();
}
