#pragma once

#include <cstdint>
#include <filesystem>

#include "kxFileHandle.h"
#include "kxString.h"

// A read or write lock on a target file, shared between processes through
// folders next to the target (folder F, file name N):
//   F/.wlock_N              the write lock, exclusive
//   F/.rlock_N/process-PID  one entry per reading process
//   F/.mlock_N              the mutex around every check-and-create step
//   F/.tmplock_PID_COUNTER  a short-lived probe of the file system's clock
// Creating a folder is the atomic test-and-set. Lock folders carry their age
// in their modification time; one more than GetLockTimeout away from the file
// system's clock is stale and may be removed by any process, so a crashed
// process blocks a file only for a while. The process-wide kxFileLockRegister
// refreshes the locks this process holds well before that.
//
// Within a process, read handles on one file share one read entry, and a
// write handle is refused while the process holds any lock on the file.
// Acquisition never waits for another process's lock, only briefly for the
// mutex. Release, destruction and refresh never throw; a lock folder that
// cannot be removed is handed to the kxFileLockDeletionQueue.
//
// The process id in the names comes from the environment factory's system
// information, read when the first name is built. Any thread may use handles.
class kxFileLockHandle : public kxFileHandle
{
public:
  // Who gives a lock folder up: a handle waits up to 500 ms for the mutex,
  // the deletion queue tries once.
  enum cReleasedBy
  {
    ReleasedByHandle,
    ReleasedByQueue
  };

  // Takes the lock (mode WriteLock or ReadLock). Throws kxFileHandleException
  // "kxFileLockHandle: Could not acquire write_lock|read_lock <lock folder>"
  // when it is held elsewhere, "kxFileLockHandle: Could not acquire
  // mutex_lock <mutex folder>" when the mutex stays taken, one without text
  // once the register shuts down, and kxArgumentException for another mode.
  explicit kxFileLockHandle(const kxString& path, int32_t mode);
  // Gives the lock up when this was the process's last user of it.
  ~kxFileLockHandle() override;

  // The disk steps of the constructor and the destructor.
  void Acquire() override;
  void Release() override;

  // Removes this process's lock folder of the target under the mutex; false
  // on any failure. A folder that is gone already counts as removed.
  static bool ReleaseLockFile(const kxString& path, int32_t mode, cReleasedBy releasedBy);
  // Gives this process's lock folder the file system's present time, in
  // place. A missing folder is created again and the failure logged.
  static void RefreshLockFile(const kxString& path, int32_t mode);
  // Removes the folder when it exists and its time lies more than
  // GetLockTimeout from `reference`, in either direction; true only when it
  // removed it.
  static bool RemoveIfStale(const kxString& folder, std::filesystem::file_time_type reference);
  // Milliseconds after which a lock folder is stale: 300000.
  static int64_t GetLockTimeout();
  // "write_lock" for WriteLock, "read_lock" otherwise.
  static kxString GetModeText(int32_t mode);

private:
  class cFileMutexLock;

  // Decides from what this process holds already: true when that settles
  // the matter (a shared read lock, or a write lock refused).
  bool ShareRegisteredLock();
  bool TryLock();
  void TryWriteLock();
  void TryReadLock();
  void RemoveStaleLocks(const kxString& mutexPath);

  kxString mLockPath;
  kxString mEntryPath;
};
