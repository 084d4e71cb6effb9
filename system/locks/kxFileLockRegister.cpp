/*
 * Records which locks this process holds, keeps them fresh on disk and hands them over at exit.
 * Two maps under mMutex hold the users of each path, which decides whether a read lock can be
 * shared and when its last user has gone. A list inside cRunnable, under its own mutex, feeds the
 * keep-alive thread. Register, ShareReadLock and Unregister change a map and that list within one
 * hold of mMutex, so the two stay in step. Shutdown closes the operation gate before it empties
 * both.
 */
#include "kxFileLockRegister.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kxCursorList.h"
#include "kxFileHandle.h"
#include "kxFileHandleException.h"
#include "kxFileLockDeletionQueue.h"
#include "kxFileLockHandle.h"
#include "kxSingleton.h"
#include "kxStopWatch.h"
#include "kxThread.h"

// Counts the lock operations in flight; once closing it lets none begin.
class kxFileLockRegister::cOperationGate
{
public:
  void Begin(bool& entered)
  {
    std::lock_guard<kxMutex> lock(mMutex);
    if (mClosing)
      throw kxFileHandleException("");
    ++mInFlight;
    // Set last, so a refused caller keeps its flag as it was and can still pass it to End. The
    // caller must start with false.
    entered = true;
  }

  void End(bool entered)
  {
    // Without this test a refused operation would take away a count that belongs to a running one.
    if (!entered)
      return;
    std::lock_guard<kxMutex> lock(mMutex);
    --mInFlight;
  }

  // Closes the gate, then waits up to 600 ms for the operations in flight;
  // returns at once when it was closed before.
  void WaitForOperations()
  {
    {
      std::lock_guard<kxMutex> lock(mMutex);
      if (mClosing)
        return;
      // Set under the mutex that Begin takes, so from here on the count can only fall.
      mClosing = true;
    }
    const auto start = std::chrono::steady_clock::now();
    // The mutex is held only inside IsIdle, so End can get in during the sleeps.
    while (!IsIdle() && std::chrono::steady_clock::now() - start <= std::chrono::milliseconds(600))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

private:
  bool IsIdle()
  {
    std::lock_guard<kxMutex> lock(mMutex);
    return mInFlight == 0;
  }

  kxMutex mMutex;
  bool mClosing = false;
  int64_t mInFlight = 0;
};

// The keep-alive task: every interval, one pass refreshes each listed lock.
// The first pass comes one interval after the start; passes start an
// interval apart, back to back when one takes longer.
class kxFileLockRegister::cRunnable : public kxRunnable
{
public:
  explicit cRunnable(int64_t intervalMs) : mIntervalMs(intervalMs) {}

  void Run() override
  {
    int64_t waitMs = mIntervalMs;
    while (waitMs <= 0 || WaitUnlessCancelled(waitMs))
    {
      // Needed because a wait of zero or less skips WaitUnlessCancelled and its test of the flag.
      if (mCancelled)
        return;
      kxStopWatch watch(true);
      RefreshAll();
      // With an interval of 60000 ms, a pass of 1.5 s leaves a wait of 58500. One of 61 s gives
      // -1000, and the next pass starts at once.
      waitMs = mIntervalMs - static_cast<int64_t>(watch.GetElapsed() * 1000);
    }
  }

  void Add(const cLockEntry& entry)
  {
    std::lock_guard<kxMutex> lock(mListMutex);
    mEntries.Add(entry);
  }

  // The running pass goes on with the entry it would have refreshed next.
  void Remove(const cLockEntry& entry)
  {
    std::lock_guard<kxMutex> lock(mListMutex);
    mEntries.Remove(entry);
  }

  void QueueAllForDeletion()
  {
    std::lock_guard<kxMutex> lock(mListMutex);
    for (const cLockEntry& entry : mEntries.GetEntries())
      kxFileLockDeletionQueue::Instance()->Enqueue(entry.mPath, entry.mMode);
    mEntries.Clear();
  }

  void Cancel()
  {
    std::lock_guard<kxMutex> lock(mWaitMutex);
    // Changed under mWaitMutex so that it cannot fall between the waiting thread's test of the
    // flag and its sleep, where the notification would be lost.
    mCancelled = true;
    mCondition.notify_all();
  }

private:
  // False when cancelled before or during the wait.
  bool WaitUnlessCancelled(int64_t milliseconds)
  {
    std::unique_lock<kxMutex> lock(mWaitMutex);
    return !mCondition.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                [this] { return mCancelled.load(); });
  }

  // A refresh runs under the list mutex, so a lock being given up waits
  // until its folder has been touched.
  void RefreshAll()
  {
    {
      std::lock_guard<kxMutex> lock(mListMutex);
      mEntries.Rewind();
    }
    while (true)
    {
      // Taken anew for each entry, so Add and Remove can get in between two refreshes instead of
      // waiting for a whole pass.
      std::lock_guard<kxMutex> lock(mListMutex);
      if (mCancelled || !mEntries.HasCurrent())
        return;
      kxFileLockHandle::RefreshLockFile(mEntries.GetCurrent().mPath, mEntries.GetCurrent().mMode);
      mEntries.Advance();
    }
  }

  const int64_t mIntervalMs;
  kxMutex mWaitMutex;
  kxMutex mListMutex;
  kxCursorList<cLockEntry> mEntries;
  std::condition_variable_any mCondition;
  // Atomic because Run and RefreshAll read it without holding mWaitMutex.
  std::atomic<bool> mCancelled{false};
};

kxFileLockRegister::kxFileLockRegister(int64_t keepAliveIntervalMs)
  : mKeepAliveIntervalMs(keepAliveIntervalMs), mGate(std::make_unique<cOperationGate>())
{
}

kxFileLockRegister::~kxFileLockRegister()
{
  // Cancel must come before Join, since Run ends only when cancelled. A pass under way stops
  // before its next entry.
  if (mRunnable)
    mRunnable->Cancel();
  if (mThread)
    mThread->Join();
}

kxFileLockRegister* kxFileLockRegister::Instance()
{
  return kxGetSingleton<kxFileLockRegister>(
    "kxFileLockRegister", [] { return new kxFileLockRegister(); });
}

void kxFileLockRegister::Register(const cLockEntry& entry)
{
  std::lock_guard<kxMutex> lock(mMutex);
  (entry.mMode == kxFileHandle::ReadLock ? mReadLocks : mWriteLocks)[entry.mPath].push_back(entry);
  if (!mRunnable)
    mRunnable = std::make_shared<cRunnable>(mKeepAliveIntervalMs);
  mRunnable->Add(entry);
  // Runs under mMutex, so two first users on different threads cannot start two threads.
  if (!mThread)
  {
    mThread = std::make_shared<kxThread>(mRunnable, false);
    mThread->Start();
  }
}

bool kxFileLockRegister::ShareReadLock(const cLockEntry& entry)
{
  if (entry.mMode != kxFileHandle::ReadLock)
    return false;
  std::lock_guard<kxMutex> lock(mMutex);
  auto found = mReadLocks.find(entry.mPath);
  if (found == mReadLocks.end())
    return false;
  found->second.push_back(entry);
  // mRunnable is set here, because a path gets into mReadLocks only through Register, which
  // creates it first.
  mRunnable->Add(entry);
  return true;
}

bool kxFileLockRegister::Unregister(const cLockEntry& entry)
{
  std::lock_guard<kxMutex> lock(mMutex);
  // Remove waits for a refresh in progress. A refresh that came after the folder's removal would
  // create the folder again and so bring back a lock nobody holds.
  if (mRunnable)
    mRunnable->Remove(entry);
  cEntries& locks = entry.mMode == kxFileHandle::ReadLock ? mReadLocks : mWriteLocks;
  auto path = locks.find(entry.mPath);
  if (path == locks.end())
    return true;
  std::vector<cLockEntry>& users = path->second;
  auto user = std::find(users.begin(), users.end(), entry);
  if (user == users.end())
    return true;
  users.erase(user);
  // With two read handles on one path, the first call returns false here; the second empties the
  // list and returns true.
  if (!users.empty())
    return false;
  // An empty list must not stay behind, since ShareReadLock and HasPath take the mere presence of
  // the path as a held lock.
  locks.erase(path);
  return true;
}

void kxFileLockRegister::Register(const kxFileHandle& handle)
{
  Instance()->Register(cLockEntry{handle.GetPath(), handle.GetMode()});
}

bool kxFileLockRegister::ShareReadLock(const kxFileHandle& handle)
{
  return Instance()->ShareReadLock(cLockEntry{handle.GetPath(), handle.GetMode()});
}

bool kxFileLockRegister::Unregister(const kxFileHandle& handle)
{
  return Instance()->Unregister(cLockEntry{handle.GetPath(), handle.GetMode()});
}

bool kxFileLockRegister::IsRegistered(const kxString& path)
{
  return Instance()->HasPath(path);
}

bool kxFileLockRegister::HasPath(const kxString& path)
{
  std::lock_guard<kxMutex> lock(mMutex);
  return mWriteLocks.count(path) > 0 || mReadLocks.count(path) > 0;
}

void kxFileLockRegister::BeginOperation(bool& entered)
{
  Instance()->mGate->Begin(entered);
}

void kxFileLockRegister::EndOperation(bool entered)
{
  Instance()->mGate->End(entered);
}

void kxFileLockRegister::Shutdown()
{
  Instance()->ShutdownRegister();
}

void kxFileLockRegister::ShutdownRegister()
{
  // Waits before mMutex is taken, so that running operations can still use the register to finish.
  mGate->WaitForOperations();
  {
    std::lock_guard<kxMutex> lock(mMutex);
    // The keep-alive thread stays; with its list empty it refreshes nothing.
    if (mRunnable)
      mRunnable->QueueAllForDeletion();
    mWriteLocks.clear();
    mReadLocks.clear();
  }
  kxFileLockDeletionQueue::Shutdown();
}

int64_t kxFileLockRegister::GetKeepAliveInterval()
{
  // A fifth of the time-out leaves room for delay: after one missed pass a folder is about 120000
  // ms old, well under the limit of 300000.
  return static_cast<int64_t>(kxFileLockHandle::GetLockTimeout() * 0.2);
}
