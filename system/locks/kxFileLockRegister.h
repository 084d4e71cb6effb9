#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "kxMutex.h"
#include "kxString.h"

class kxFileHandle;
class kxThread;

// The process-wide record of the lock files this process holds (see
// kxFileLockHandle), by target path and mode. A keep-alive thread refreshes
// every held lock at a fixed interval so that other processes never take it
// for stale. The register also counts the lock operations in flight; at exit
// Shutdown refuses new ones, waits briefly for running ones and hands every
// held lock to the kxFileLockDeletionQueue.
//
// Any thread may call it. Lock order: register mutex, then the keep-alive
// list, then the operation gate.
class kxFileLockRegister
{
public:
  // A target path and its mode: 1 read lock, anything else write lock.
  struct cLockEntry
  {
    kxString mPath;
    int32_t mMode;

    bool operator==(const cLockEntry& other) const
    {
      return mPath == other.mPath && mMode == other.mMode;
    }
  };

  // The keep-alive thread refreshes the registered locks every
  // `keepAliveIntervalMs`. The process's one register uses
  // GetKeepAliveInterval.
  explicit kxFileLockRegister(int64_t keepAliveIntervalMs = GetKeepAliveInterval());
  // Stops the keep-alive thread and waits for it.
  ~kxFileLockRegister();
  kxFileLockRegister(const kxFileLockRegister&) = delete;
  kxFileLockRegister& operator=(const kxFileLockRegister&) = delete;

  // The process's register, created on first use under the key
  // "kxFileLockRegister" and never destroyed.
  static kxFileLockRegister* Instance();

  // Adds one user of the entry; starts the keep-alive thread with the first.
  void Register(const cLockEntry& entry);
  // For a read entry whose path is read-locked already: adds one user, true.
  // Otherwise false, and nothing changes.
  bool ShareReadLock(const cLockEntry& entry);
  // Takes one user of the entry away. False only while other users of the
  // path in that mode remain; true when the last went or there was none.
  bool Unregister(const cLockEntry& entry);

  // The same on the process's register, for a lock handle.
  static void Register(const kxFileHandle& handle);
  static bool ShareReadLock(const kxFileHandle& handle);
  static bool Unregister(const kxFileHandle& handle);
  // Whether the process's register holds any lock on the path.
  static bool IsRegistered(const kxString& path);

  // A pair around one lock operation. Begin throws kxFileHandleException
  // without text once Shutdown has begun, else counts the operation and sets
  // `entered`; End takes it back only when `entered`.
  static void BeginOperation(bool& entered);
  static void EndOperation(bool entered);

  // At exit: refuses new lock operations, waits up to 600 ms for running
  // ones, hands every held lock to the deletion queue and shuts that down.
  // A second call does not wait again.
  static void Shutdown();

  // 0.2 x the lock time-out: 60000 ms.
  static int64_t GetKeepAliveInterval();

private:
  class cOperationGate;
  class cRunnable;
  using cEntries = std::map<kxString, std::vector<cLockEntry>>;

  bool HasPath(const kxString& path);
  void ShutdownRegister();

  const int64_t mKeepAliveIntervalMs;
  std::shared_ptr<cRunnable> mRunnable;
  kxMutex mMutex;
  std::shared_ptr<kxThread> mThread;
  cEntries mWriteLocks;
  cEntries mReadLocks;
  std::unique_ptr<cOperationGate> mGate;
};
