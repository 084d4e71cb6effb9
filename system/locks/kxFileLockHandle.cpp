#include "kxFileLockHandle.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "kxArgumentException.h"
#include "kxEnv.h"
#include "kxEnvFactory.h"
#include "kxFileHandleException.h"
#include "kxFileLockDeletionQueue.h"
#include "kxFileLockRegister.h"
#include "kxFileTools.h"
#include "kxLogger.h"
#include "kxMutex.h"
#include "kxRetryPolicy.h"
#include "kxSysInfo.h"

namespace fs = std::filesystem;

namespace
{
// --- Names -----------------------------------------------------------------

// The process id and the probe counter, made once for the process. A failed
// read of the id is tried again by the next name.
class cNameContext
{
public:
  kxString GetProcessIdText()
  {
    std::lock_guard<kxMutex> lock(mMutex);
    if (mProcessIdText.empty())
    {
      kxEnvFactory* factory = kxEnv::GetFactory();
      std::unique_ptr<kxSysInfo> info(factory ? factory->CreateSysInfo() : nullptr);
      if (!info)
        throw kxFileHandleException("kxFileLockHandle: No system information for the process id");
      mProcessIdText = std::to_string(info->GetProcessId());
    }
    return mProcessIdText;
  }

  uint64_t NextCounter()
  {
    std::lock_guard<kxMutex> lock(mMutex);
    return mCounter++;
  }

private:
  kxMutex mMutex;
  kxString mProcessIdText;
  uint64_t mCounter = 0;
};

cNameContext& GetNameContext()
{
  // Never destroyed: handles may be released during exit.
  static auto* context = new cNameContext();
  return *context;
}

// The target's folder with its separator; "" for a bare file name, whose
// companions lie in the working folder.
kxString GetFolderPrefix(const kxString& target)
{
  size_t separator = target.rfind('/');
  return separator == kxString::npos ? kxString() : target.substr(0, separator + 1);
}

kxString GetTargetFolder(const kxString& target)
{
  kxString prefix = GetFolderPrefix(target);
  if (prefix.empty())
    return ".";
  return prefix.size() == 1 ? prefix : prefix.substr(0, prefix.size() - 1);
}

kxString GetCompanionPath(const kxString& target, const char* kind)
{
  kxString prefix = GetFolderPrefix(target);
  return prefix + kind + target.substr(prefix.size());
}

kxString GetWriteLockPath(const kxString& target)
{
  return GetCompanionPath(target, ".wlock_");
}

kxString GetReadLockPath(const kxString& target)
{
  return GetCompanionPath(target, ".rlock_");
}

kxString GetReadEntryPath(const kxString& target)
{
  return GetReadLockPath(target) + "/process-" + GetNameContext().GetProcessIdText();
}

// This process's own folder of a lock: its read entry or the write lock.
kxString GetOwnLockFolder(const kxString& target, int32_t mode)
{
  return mode == kxFileHandle::ReadLock ? GetReadEntryPath(target) : GetWriteLockPath(target);
}

// --- Folders ---------------------------------------------------------------

// True when the folder is gone, removed now or before; only empty folders go.
bool IsGoneAfterRemoval(const kxString& path)
{
  return kxFileTools::Remove(path) || !kxFileTools::Exists(path);
}

// --- In-process serialisation ---------------------------------------------

// One mutex per target path text, alive while someone uses it.
class cPathLock
{
public:
  explicit cPathLock(const kxString& path) : mPath(path)
  {
    {
      cTable& table = GetTable();
      std::lock_guard<kxMutex> lock(table.mMutex);
      cEntry& entry = table.mEntries[path];
      if (!entry.mMutex)
        entry.mMutex = std::make_shared<kxMutex>();
      ++entry.mCount;
      mMutex = entry.mMutex;
    }
    mMutex->lock();
  }

  ~cPathLock()
  {
    mMutex->unlock();
    cTable& table = GetTable();
    std::lock_guard<kxMutex> lock(table.mMutex);
    auto found = table.mEntries.find(mPath);
    if (--found->second.mCount == 0)
      table.mEntries.erase(found);
  }

  cPathLock(const cPathLock&) = delete;
  cPathLock& operator=(const cPathLock&) = delete;

private:
  struct cEntry
  {
    std::shared_ptr<kxMutex> mMutex;
    int64_t mCount = 0;
  };
  struct cTable
  {
    kxMutex mMutex;
    std::map<kxString, cEntry> mEntries;
  };

  static cTable& GetTable()
  {
    static auto* table = new cTable();
    return *table;
  }

  kxString mPath;
  std::shared_ptr<kxMutex> mMutex;
};

// One lock operation on the register's gate; throws during shutdown.
class cOperationScope
{
public:
  cOperationScope() { kxFileLockRegister::BeginOperation(mEntered); }
  ~cOperationScope() { kxFileLockRegister::EndOperation(mEntered); }
  cOperationScope(const cOperationScope&) = delete;
  cOperationScope& operator=(const cOperationScope&) = delete;

private:
  bool mEntered = false;
};

int32_t CheckMode(int32_t mode)
{
  if (mode != kxFileHandle::WriteLock && mode != kxFileHandle::ReadLock)
    throw kxArgumentException("kxFileLockHandle: Unknown lock mode " + std::to_string(mode));
  return mode;
}

using cMutexRetryPolicy = kxRetryPolicy<kxFileHandleException, void>;
} // namespace

// --- The mutex folder --------------------------------------------------------

// Holds the target's mutex folder for its lifetime. When the target's folder
// does not exist there is nothing to guard: it holds nothing and throws
// nothing.
class kxFileLockHandle::cFileMutexLock final : public kxFileHandle
{
public:
  enum cPolicyKind : int32_t
  {
    ForLocking = 0,
    ForHandleRelease = 1,
    ForQueueRelease = 2
  };

  cFileMutexLock(const kxString& target, cPolicyKind kind)
    : kxFileHandle(target, WriteLock), mPolicyKind(kind), mMutexPath(GetCompanionPath(mPath, ".mlock_")),
      mTemporaryPath(GetFolderPrefix(mPath) + ".tmplock_" + GetNameContext().GetProcessIdText() + "_" +
                     std::to_string(GetNameContext().NextCounter()))
  {
    Acquire();
  }

  ~cFileMutexLock() override { Release(); }

  void Acquire() override
  {
    if (!kxFileTools::IsDirectory(GetTargetFolder(mPath)))
      return;
    cCreateTask task(*this);
    try
    {
      MakePolicy()->Run(task);
    }
    catch (const kxFileHandleException&)
    {
      RemoveIfStaleByProbe();
      mAcquired = kxFileTools::MakeDirectory(mMutexPath);
    }
    if (!mAcquired)
      throw kxFileHandleException("kxFileLockHandle: Could not acquire mutex_lock " + mMutexPath);
  }

  void Release() override
  {
    if (mAcquired)
      kxFileTools::Remove(mMutexPath);
    mAcquired = false;
  }

  const kxString& GetMutexPath() const { return mMutexPath; }

private:
  // Tries the task until it succeeds or the time-out has passed, sleeping
  // between tries for a wait that grows by a fixed step; then tries once
  // more and lets its failure through. Time runs on the steady clock.
  class cRetryPolicyGrowingWait : public cMutexRetryPolicy
  {
  public:
    cRetryPolicyGrowingWait(uint64_t timeoutMs, float firstWaitMs, float waitGrowthMs)
      : mTimeoutMs(timeoutMs), mFirstWaitMs(firstWaitMs), mWaitGrowthMs(waitGrowthMs)
    {
    }

    void Run(cTask& task) override
    {
      using namespace std::chrono;
      const auto start = steady_clock::now();
      float waitMs = mFirstWaitMs;
      while (duration_cast<milliseconds>(steady_clock::now() - start).count() <=
             static_cast<int64_t>(mTimeoutMs))
      {
        try
        {
          task.Execute();
          return;
        }
        catch (const kxFileHandleException&)
        {
        }
        auto sleepMs = static_cast<int64_t>(waitMs);
        if (sleepMs > 0)
          std::this_thread::sleep_for(milliseconds(sleepMs));
        waitMs += mWaitGrowthMs;
      }
      task.Execute();
    }

  private:
    uint64_t mTimeoutMs;
    float mFirstWaitMs;
    float mWaitGrowthMs;
  };

  class cCreateTask : public cMutexRetryPolicy::cTask
  {
  public:
    explicit cCreateTask(cFileMutexLock& lock) : mLock(lock) {}

    void Execute() override
    {
      mLock.mAcquired = kxFileTools::MakeDirectory(mLock.mMutexPath);
      if (!mLock.mAcquired)
        throw kxFileHandleException("");
    }

  private:
    cFileMutexLock& mLock;
  };

  std::unique_ptr<cMutexRetryPolicy> MakePolicy() const
  {
    switch (mPolicyKind)
    {
    case ForLocking:
      return std::make_unique<cRetryPolicyGrowingWait>(100, 20.0f, 1.0f);
    case ForHandleRelease:
      return std::make_unique<cRetryPolicyGrowingWait>(500, 0.5f, 0.5f);
    case ForQueueRelease:
      break;
    }
    return std::make_unique<kxRetryPolicySingleTry<kxFileHandleException, void>>();
  }

  // A mutex folder left by a crashed process is removed once it is stale on
  // the file system's own clock, read from a fresh probe folder.
  void RemoveIfStaleByProbe()
  {
    bool probed = kxFileTools::MakeDirectory(mTemporaryPath);
    std::error_code error;
    fs::file_time_type probeTime =
      probed ? fs::last_write_time(mTemporaryPath, error) : fs::file_time_type();
    kxFileTools::Remove(mTemporaryPath);
    if (probed && !error)
      RemoveIfStale(mMutexPath, probeTime);
  }

  cPolicyKind mPolicyKind;
  kxString mMutexPath;
  kxString mTemporaryPath;
};

// --- The lock handle ---------------------------------------------------------

kxFileLockHandle::kxFileLockHandle(const kxString& path, int32_t mode)
  : kxFileHandle(path, CheckMode(mode)),
    mLockPath(mode == ReadLock ? GetReadLockPath(mPath) : GetWriteLockPath(mPath)),
    mEntryPath(mode == ReadLock ? GetReadEntryPath(mPath) : mLockPath)
{
  cOperationScope operation;
  cPathLock pathLock(mPath);
  if (kxFileLockDeletionQueue::Instance()->Reclaim(mPath, mMode))
  {
    // Its folder never went away and is still this process's.
    mAcquired = true;
    kxFileLockRegister::Register(*this);
  }
  else if (!ShareRegisteredLock())
  {
    Acquire();
    if (mAcquired)
      kxFileLockRegister::Register(*this);
  }
  if (!mAcquired)
    throw kxFileHandleException("kxFileLockHandle: Could not acquire " + GetModeText(mMode) + " " +
                                mLockPath);
}

kxFileLockHandle::~kxFileLockHandle()
{
  if (!mAcquired)
    return;
  try
  {
    // During shutdown the register hands every held lock to the deletion
    // queue instead.
    cOperationScope operation;
    cPathLock pathLock(mPath);
    if (kxFileLockRegister::Unregister(*this))
      Release();
  }
  catch (...)
  {
  }
}

bool kxFileLockHandle::ShareRegisteredLock()
{
  if (mMode == WriteLock)
    return kxFileLockRegister::IsRegistered(mPath);
  mAcquired = kxFileLockRegister::ShareReadLock(*this);
  return mAcquired;
}

void kxFileLockHandle::Acquire()
{
  cFileMutexLock mutexLock(mPath, cFileMutexLock::ForLocking);
  if (!TryLock())
  {
    RemoveStaleLocks(mutexLock.GetMutexPath());
    TryLock();
  }
}

bool kxFileLockHandle::TryLock()
{
  if (mMode == ReadLock)
    TryReadLock();
  else
    TryWriteLock();
  return mAcquired;
}

void kxFileLockHandle::TryWriteLock()
{
  try
  {
    if (!kxFileTools::Exists(mLockPath) && !kxFileTools::Exists(GetReadLockPath(mPath)))
      mAcquired = kxFileTools::MakeDirectory(mLockPath);
  }
  catch (const kxException&)
  {
  }
}

void kxFileLockHandle::TryReadLock()
{
  try
  {
    if (!kxFileTools::Exists(GetWriteLockPath(mPath)) &&
        (kxFileTools::Exists(mLockPath) || kxFileTools::MakeDirectory(mLockPath)))
      mAcquired = kxFileTools::MakeDirectory(mEntryPath);
  }
  catch (const kxException&)
  {
  }
}

void kxFileLockHandle::RemoveStaleLocks(const kxString& mutexPath)
{
  try
  {
    const kxString writeLock = GetWriteLockPath(mPath);
    const kxString readLock = GetReadLockPath(mPath);
    if (!kxFileTools::Exists(writeLock) && !kxFileTools::Exists(readLock))
      return;
    // The mutex folder was made just now: its time is the file system's.
    std::error_code error;
    fs::file_time_type reference = fs::last_write_time(mutexPath, error);
    if (error)
      return;
    std::list<kxString> entries = kxFileTools::GetDirectories(readLock);
    RemoveIfStale(writeLock, reference);
    for (const kxString& entry : entries)
      RemoveIfStale(readLock + "/" + entry, reference);
    // Left empty by a process that died between its steps: it blocks every
    // writer, whatever its age.
    kxFileTools::Remove(readLock);
  }
  catch (...)
  {
  }
}

void kxFileLockHandle::Release()
{
  if (!mAcquired)
    return;
  mAcquired = false;
  if (!ReleaseLockFile(mPath, mMode, ReleasedByHandle))
    kxFileLockDeletionQueue::Instance()->Enqueue(mPath, mMode);
}

bool kxFileLockHandle::ReleaseLockFile(const kxString& path, int32_t mode, cReleasedBy releasedBy)
{
  try
  {
    const kxString target = kxFileTools::ToNativePath(path);
    cFileMutexLock mutexLock(target, releasedBy == ReleasedByHandle ? cFileMutexLock::ForHandleRelease
                                                                    : cFileMutexLock::ForQueueRelease);
    if (mode != ReadLock)
      return IsGoneAfterRemoval(GetWriteLockPath(target));
    bool removed = IsGoneAfterRemoval(GetReadEntryPath(target));
    // Goes only when no other reader is left in it.
    kxFileTools::Remove(GetReadLockPath(target));
    return removed;
  }
  catch (...)
  {
    return false;
  }
}

void kxFileLockHandle::RefreshLockFile(const kxString& path, int32_t mode)
{
  kxString folder;
  try
  {
    cOperationScope operation;
    const kxString target = kxFileTools::ToNativePath(path);
    cFileMutexLock mutexLock(target, cFileMutexLock::ForLocking);
    folder = GetOwnLockFolder(target, mode);
    // Touched in place: the lock is never absent, not even for a moment.
    if (::utimensat(AT_FDCWD, folder.c_str(), nullptr, 0) == 0)
      return;
    bool recreated = mode == ReadLock ? (kxFileTools::Exists(GetReadLockPath(target)) ||
                                         kxFileTools::MakeDirectory(GetReadLockPath(target))) &&
                                          kxFileTools::MakeDirectory(folder)
                                      : kxFileTools::MakeDirectory(folder);
    kxLogger::LogError(recreated ? "kxFileLockHandle: Lock folder " + folder +
                                     " was gone and has been created again"
                                 : "kxFileLockHandle: Could not refresh lock folder " + folder);
  }
  catch (const kxFileHandleException&)
  {
    // Shutdown, or the mutex is taken: the next refresh comes in time.
  }
  catch (const std::exception& e)
  {
    kxLogger::LogError("kxFileLockHandle: Could not refresh lock folder " + folder + ": " + e.what());
  }
}

bool kxFileLockHandle::RemoveIfStale(const kxString& folder, fs::file_time_type reference)
{
  std::error_code error;
  fs::file_time_type time = fs::last_write_time(folder, error);
  if (error)
    return false;
  auto distance = time > reference ? time - reference : reference - time;
  if (distance <= std::chrono::milliseconds(GetLockTimeout()))
    return false;
  return kxFileTools::Remove(folder);
}

int64_t kxFileLockHandle::GetLockTimeout()
{
  return 300000;
}

kxString kxFileLockHandle::GetModeText(int32_t mode)
{
  return mode == WriteLock ? "write_lock" : "read_lock";
}
