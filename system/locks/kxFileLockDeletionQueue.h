#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>

#include "kxCursorList.h"
#include "kxFileLockRegister.h"
#include "kxMutex.h"
#include "kxRunnable.h"
#include "kxString.h"

class kxThread;

// Lock folders (see kxFileLockHandle) that could not be removed when they
// were given up, usually because another process held the target's mutex.
// A background thread, started by the first Enqueue, tries each again every
// 200 ms until it is gone. Shutdown makes a last effort of up to 2000 ms and
// ends the queue for the rest of the process: later entries are dropped and
// their folders left to go stale.
//
// Any thread may call it. Lock order: the queue's mutex, the runnable's wait
// mutex, its list mutex, then the target's mutex folder on disk.
class kxFileLockDeletionQueue
{
public:
  // The deletion thread's work. Passes run `passIntervalMs` apart (back to
  // back when one takes longer); termination flushes for up to
  // `flushLimitMs`.
  class cRunnable : public kxRunnable
  {
  public:
    explicit cRunnable(int64_t passIntervalMs = 200, int64_t flushLimitMs = 2000);

    void Run() override;
    // Appends an entry; the same one may be queued more than once.
    void Add(const kxFileLockRegister::cLockEntry& entry);
    // Takes the first equal entry out; false when there is none.
    bool Remove(const kxFileLockRegister::cLockEntry& entry);
    bool IsEmpty() const;
    size_t GetCount() const;
    // One attempt at every entry; removed ones leave the list.
    void Sweep();
    // Ends Run and flushes: passes back to back until the list is empty or
    // the flush limit has passed.
    void Terminate();

  private:
    void Flush();

    const int64_t mPassIntervalMs;
    const int64_t mFlushLimitMs;
    kxMutex mWaitMutex;
    mutable kxMutex mListMutex;
    kxCursorList<kxFileLockRegister::cLockEntry> mEntries;
    std::condition_variable_any mCondition;
    std::atomic<bool> mTerminated{false};
  };

  // The process-wide queue, created on first use (also after Shutdown, then
  // refusing entries). Callers may keep the pointer.
  static std::shared_ptr<kxFileLockDeletionQueue> Instance();

  // Queues the lock folder of (path, mode) for deletion; the first entry
  // starts the deletion thread. Dropped after Shutdown.
  void Enqueue(const kxString& path, int32_t mode);
  // Takes a still queued lock back for a new handle: its folder still stands
  // and belongs to this process. False when it is not queued.
  bool Reclaim(const kxString& path, int32_t mode);

  // Flushes and stops the deletion thread, waits for it and drops the queue.
  static void Shutdown();

private:
  void Close();

  kxMutex mMutex;
  std::shared_ptr<cRunnable> mRunnable;
  std::shared_ptr<kxThread> mThread;
  bool mClosed = false;
};
