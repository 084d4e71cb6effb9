/*
 * Checks lock handles against the folders they keep beside a target: .wlock_ for a writer, .rlock_
 * with one entry per reading process, and .mlock_ as a mutex around the disk steps. The tests play
 * the other process by creating, ageing or removing these folders by hand, then compare the
 * refusal text or the folder listing. A foreign .mlock_ folder also serves as a probe, because a
 * request that succeeds under it was settled from what the process already holds. A release that
 * fails under it goes to the deletion queue, from which the next handle can take it back.
 */
#include "kxFileLockHandle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kxArgumentException.h"
#include "kxEnv.h"
#include "kxException.h"
#include "kxLockTargetTest.h"
#include "kxLockTestSupport.h"
#include "kxLogger.h"
#include "kxNotSupportedException.h"
#include "kxTestSandbox.h"
#include "kxTestWait.h"

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace
{
const int32_t kModes[] = {kxFileHandle::WriteLock, kxFileHandle::ReadLock};

// The target is data.txt in the sandbox folder, and Companion puts a prefix before that name,
// giving for example .wlock_data.txt. RefusalOf tries a lock and yields the refusal message, or ""
// when the lock was granted.
class kxFileLockHandleTest : public kxLockTargetTest
{
protected:
  std::string OwnEntry() const { return Companion(".rlock_") + "/process-" + std::to_string(getpid()); }
  // This process's folder of a lock in `mode`.
  std::string OwnFolder(int32_t mode) const
  {
    // For a reader this is the process's entry, not the .rlock_ folder around it, which other
    // processes may share.
    return mode == kxFileHandle::ReadLock ? OwnEntry() : Companion(".wlock_");
  }

  std::set<std::string> Listing() const { return NamesIn(mFolder); }

  static bool BecomesAbsent(const std::string& path)
  {
    return kxWaitUntil([&] { return !fs::exists(path); });
  }

  // Gives a lock up while another process holds the target's mutex folder,
  // which stays: the lock folder stays too.
  void ReleaseWhileTheMutexIsTaken(std::unique_ptr<kxFileLockHandle>& lock, int32_t mode)
  {
    fs::create_directory(Companion(".mlock_"));
    // The destructor cannot remove the lock folder now. The caller has to remove .mlock_
    // afterwards, or the queued removal keeps failing.
    lock.reset();
    EXPECT_TRUE(fs::is_directory(OwnFolder(mode)));
  }

  static auto AgeOf(const std::string& path)
  {
    // Both times come from the file clock, whose epoch may differ from that of system_clock.
    return fs::file_time_type::clock::now() - fs::last_write_time(path);
  }

  static ino_t InodeOf(const std::string& path)
  {
    struct stat status
    {
    };
    // An unchanged inode number tells a folder touched in place from one removed and made anew.
    stat(path.c_str(), &status);
    return status.st_ino;
  }
};
} // namespace

TEST_F(kxFileLockHandleTest, HoldsItsFolderWhileAliveAndLeavesNothingBehind)
{
  struct cCase
  {
    int32_t mMode;
    std::set<std::string> mHeld;
  };
  const std::string entryName = "process-" + std::to_string(getpid());
  for (const cCase& c : {cCase{kxFileHandle::WriteLock, {".wlock_data.txt"}},
                         cCase{kxFileHandle::ReadLock, {".rlock_data.txt"}}})
  {
    SCOPED_TRACE(c.mMode);
    {
      kxFileLockHandle lock(mTarget, c.mMode);
      // Comparing the whole listing also shows that no .mlock_ folder stays behind once the lock
      // is taken.
      EXPECT_EQ(Listing(), c.mHeld);
      EXPECT_TRUE(fs::is_directory(OwnFolder(c.mMode)));
      EXPECT_EQ(lock.GetPath(), mTarget);
      EXPECT_EQ(lock.GetMode(), c.mMode);
    }
    EXPECT_TRUE(Listing().empty());
  }
}

// Folders as another process leaves them, given as name and age in ms.
TEST_F(kxFileLockHandleTest, DecidesFromTheFoldersOfOtherProcesses)
{
  struct cFolder
  {
    std::string mName;
    // A negative age puts the folder's time in the future.
    int64_t mAgeMs;
  };
  struct cCase
  {
    const char* mName;
    std::vector<cFolder> mFolders;
    int32_t mMode;
    std::string mRefusal;
  };
  const std::string foreignEntry = ".rlock_data.txt/process-999999";
  // The limit is 300 s in both directions: 299000 ms keeps a writer, 301000 and -301000 let it go.
  // The spare second absorbs the time the test itself takes. A read lock folder counts only
  // through its entries, so an empty one blocks nobody even at age 0.
  const std::vector<cCase> cases = {
    {"writer blocks reader",
     {{".wlock_data.txt", 0}},
     kxFileHandle::ReadLock,
     Refused("read_lock", ".rlock_")},
    {"writer blocks writer",
     {{".wlock_data.txt", 0}},
     kxFileHandle::WriteLock,
     Refused("write_lock", ".wlock_")},
    {"reader blocks writer",
     {{".rlock_data.txt", 0}, {foreignEntry, 0}},
     kxFileHandle::WriteLock,
     Refused("write_lock", ".wlock_")},
    {"readers share", {{".rlock_data.txt", 0}, {foreignEntry, 0}}, kxFileHandle::ReadLock, ""},
    {"young writer stays",
     {{".wlock_data.txt", 299000}},
     kxFileHandle::WriteLock,
     Refused("write_lock", ".wlock_")},
    {"stale writer goes", {{".wlock_data.txt", 301000}}, kxFileHandle::WriteLock, ""},
    {"stale writer goes for a reader", {{".wlock_data.txt", 301000}}, kxFileHandle::ReadLock, ""},
    {"writer from the future goes", {{".wlock_data.txt", -301000}}, kxFileHandle::WriteLock, ""},
    {"stale reader goes", {{".rlock_data.txt", 0}, {foreignEntry, 301000}}, kxFileHandle::WriteLock, ""},
    {"empty read lock goes at any age", {{".rlock_data.txt", 0}}, kxFileHandle::WriteLock, ""},
  };
  for (const cCase& c : cases)
  {
    SCOPED_TRACE(c.mName);
    // Refused cases leave the foreign folders in place, so each case starts from an empty folder.
    fs::remove_all(mFolder);
    fs::create_directories(mFolder);
    for (const cFolder& folder : c.mFolders)
      fs::create_directory(mFolder + folder.mName);
    // Ages are set in a second pass because creating an entry inside .rlock_ updates the
    // modification time of that parent and would undo its age.
    for (const cFolder& folder : c.mFolders)
      ASSERT_TRUE(kxAgePath(mFolder + folder.mName, folder.mAgeMs));
    EXPECT_EQ(RefusalOf(c.mMode), c.mRefusal);
  }
}

TEST_F(kxFileLockHandleTest, AReaderJoinsAnotherProcessesReadLockAndLeavesItsEntry)
{
  const std::string foreignEntry = Companion(".rlock_") + "/process-999999";
  fs::create_directories(foreignEntry);
  {
    kxFileLockHandle lock(mTarget, kxFileHandle::ReadLock);
    EXPECT_TRUE(fs::is_directory(OwnEntry()));
  }
  // Only the own entry goes; the shared .rlock_ folder has to survive while the foreign entry is
  // in it.
  EXPECT_FALSE(fs::exists(OwnEntry()));
  EXPECT_TRUE(fs::is_directory(foreignEntry));
}

TEST_F(kxFileLockHandleTest, StalenessNeedsMoreThanTheTimeOutInEitherDirection)
{
  struct cCase
  {
    int64_t mOffsetMs;
    bool mRemoved;
  };
  const std::string reference = mFolder + "reference";
  const std::string folder = mFolder + "lock";
  fs::create_directory(reference);
  // The reference time is read back from the disk and passed in explicitly, so no running clock is
  // involved and the limit can be tested to the millisecond: 300000 stays, 300001 goes.
  const fs::file_time_type referenceTime = fs::last_write_time(reference);
  for (const cCase& c : {cCase{-300000, false}, cCase{-300001, true}, cCase{300000, false},
                         cCase{300001, true}, cCase{0, false}})
  {
    SCOPED_TRACE(c.mOffsetMs);
    fs::create_directories(folder);
    fs::last_write_time(folder, referenceTime + milliseconds(c.mOffsetMs));
    EXPECT_EQ(kxFileLockHandle::RemoveIfStale(folder, referenceTime), c.mRemoved);
    EXPECT_EQ(fs::exists(folder), !c.mRemoved);
  }
  fs::remove(folder);
  // A folder that is already gone counts as not removed, and asking about it does not throw.
  EXPECT_FALSE(kxFileLockHandle::RemoveIfStale(folder, referenceTime));
}

TEST_F(kxFileLockHandleTest, AStaleMutexFolderIsRemovedAndAYoungOneRefusesTheLock)
{
  struct cCase
  {
    int64_t mAgeMs;
    std::string mRefusal;
  };
  const std::string mutex = Companion(".mlock_");
  for (const cCase& c : {cCase{301000, ""}, cCase{-301000, ""},
                         cCase{0, "kxFileLockHandle: Could not acquire mutex_lock " + mutex}})
  {
    SCOPED_TRACE(c.mAgeMs);
    fs::create_directory(mutex);
    ASSERT_TRUE(kxAgePath(mutex, c.mAgeMs));
    EXPECT_EQ(RefusalOf(kxFileHandle::WriteLock), c.mRefusal);
    // A stale mutex is gone after the attempt, while a young one stays with its owner, so it
    // exists exactly when there is a refusal. The remove below then clears the young one and does
    // nothing in the other cases.
    EXPECT_EQ(fs::exists(mutex), !c.mRefusal.empty());
    fs::remove(mutex);
    EXPECT_TRUE(Listing().empty());
  }
}

TEST_F(kxFileLockHandleTest, ATargetInAMissingFolderIsRefusedWithoutCreatingAnything)
{
  mTarget = mFolder + "missing/data.txt";
  // The message names the lock folder, not the mutex, although no .mlock_ folder can be made in a
  // missing folder either.
  EXPECT_EQ(RefusalOf(kxFileHandle::WriteLock),
            "kxFileLockHandle: Could not acquire write_lock " + mFolder + "missing/.wlock_data.txt");
  EXPECT_TRUE(Listing().empty());
}

TEST_F(kxFileLockHandleTest, ABareFileNameIsLockedInTheWorkingFolder)
{
  // The working folder belongs to the whole process and is not put back, so a later test in the
  // same process would start in this sandbox.
  fs::current_path(mFolder);
  kxFileLockHandle lock("data.txt", kxFileHandle::WriteLock);
  EXPECT_EQ(Listing(), std::set<std::string>{".wlock_data.txt"});
}

TEST_F(kxFileLockHandleTest, AnUnknownModeIsRejected)
{
  EXPECT_THROW(kxFileLockHandle(mTarget, 2), kxArgumentException);
  EXPECT_TRUE(Listing().empty());
}

// A mutex folder of another process makes every disk step fail, so these
// show which requests the process settles from what it holds already.
TEST_F(kxFileLockHandleTest, ReadHandlesInOneProcessShareOneEntry)
{
  auto first = std::make_unique<kxFileLockHandle>(mTarget, kxFileHandle::ReadLock);
  fs::create_directory(Companion(".mlock_"));
  auto second = std::make_unique<kxFileLockHandle>(mTarget, kxFileHandle::ReadLock);
  // The entry has to stay, since the second handle still relies on it; only the last release may
  // touch the disk.
  first.reset();
  EXPECT_TRUE(fs::is_directory(OwnEntry()));
  // The last release does need the mutex, so the foreign one must go first.
  fs::remove(Companion(".mlock_"));
  second.reset();
  EXPECT_TRUE(Listing().empty());
}

TEST_F(kxFileLockHandleTest, AWriteHandleIsRefusedWhileTheProcessHoldsTheFile)
{
  for (int32_t held : kModes)
  {
    SCOPED_TRACE(held);
    {
      kxFileLockHandle lock(mTarget, held);
      fs::create_directory(Companion(".mlock_"));
      // The refusal names the write lock. Had the request reached the disk, the young mutex folder
      // would have been named instead.
      EXPECT_EQ(RefusalOf(kxFileHandle::WriteLock), Refused("write_lock", ".wlock_"));
      // Removed before the holding handle goes out of scope, so that its release can clear the
      // disk at once.
      fs::remove(Companion(".mlock_"));
    }
    EXPECT_TRUE(Listing().empty());
  }
}

TEST_F(kxFileLockHandleTest, AReleaseBlockedByTheMutexIsTakenBackByTheNextHandle)
{
  for (int32_t mode : kModes)
  {
    SCOPED_TRACE(mode);
    auto lock = std::make_unique<kxFileLockHandle>(mTarget, mode);
    ReleaseWhileTheMutexIsTaken(lock, mode);

    // The queued folder is still this process's: no disk step is needed.
    lock = std::make_unique<kxFileLockHandle>(mTarget, mode);
    // The mutex goes only after the new handle exists; earlier, the deletion thread could remove
    // the folder before it was taken back.
    fs::remove(Companion(".mlock_"));
    lock.reset();
    EXPECT_TRUE(Listing().empty());
  }
}

TEST_F(kxFileLockHandleTest, AReleaseBlockedByTheMutexIsFinishedByTheDeletionQueue)
{
  for (int32_t mode : kModes)
  {
    SCOPED_TRACE(mode);
    auto lock = std::make_unique<kxFileLockHandle>(mTarget, mode);
    ReleaseWhileTheMutexIsTaken(lock, mode);
    // From here on the deletion thread can succeed, at a moment the test does not control, hence
    // the polling.
    fs::remove(Companion(".mlock_"));
    EXPECT_TRUE(BecomesAbsent(OwnFolder(mode)));
  }
  // The shared folder can only go after the entry in it, so the entry's absence does not yet prove
  // this one. Read is the last of the modes, which is why one wait after the loop is enough.
  EXPECT_TRUE(BecomesAbsent(Companion(".rlock_")));
  // The queue's own mutex step may still be ending.
  EXPECT_TRUE(BecomesAbsent(Companion(".mlock_")));
  EXPECT_TRUE(Listing().empty());
}

// Another process may remove a folder of ours that went stale. Releasing it
// then has nothing left to do: queueing it would let the next handle take
// back a lock that no longer exists on disk.
TEST_F(kxFileLockHandleTest, AFolderRemovedByAnotherProcessIsNotTakenBack)
{
  for (int32_t mode : kModes)
  {
    SCOPED_TRACE(mode);
    auto lock = std::make_unique<kxFileLockHandle>(mTarget, mode);
    fs::remove(OwnFolder(mode));
    // Removes the emptied parent in read mode and does nothing in write mode. The order matters,
    // as fs::remove fails on a folder that still has entries.
    fs::remove(Companion(".rlock_"));
    lock.reset();
    lock = std::make_unique<kxFileLockHandle>(mTarget, mode);
    // A handle that had wrongly taken back a queued entry would have no folder here, so its
    // presence shows a fresh acquisition.
    EXPECT_TRUE(fs::is_directory(OwnFolder(mode)));
    lock.reset();
    EXPECT_TRUE(Listing().empty());
  }
}

TEST_F(kxFileLockHandleTest, RefreshTouchesTheFolderInPlace)
{
  for (int32_t mode : kModes)
  {
    SCOPED_TRACE(mode);
    kxFileLockHandle lock(mTarget, mode);
    // The folder is made an hour old, so an age below 60 s afterwards can only come from the
    // refresh.
    ASSERT_TRUE(kxAgePath(OwnFolder(mode), 3600000));
    ino_t before = InodeOf(OwnFolder(mode));
    kxFileLockHandle::RefreshLockFile(mTarget, mode);
    EXPECT_LT(AgeOf(OwnFolder(mode)), std::chrono::seconds(60));
    EXPECT_EQ(InodeOf(OwnFolder(mode)), before);
  }
}

TEST_F(kxFileLockHandleTest, RefreshCreatesAMissingFolderAgainAndLogsIt)
{
  kxLogger::SetOutput(0);
  kxLogger::StartCapture(kxLogger::LevelError);
  for (int32_t mode : kModes)
  {
    SCOPED_TRACE(mode);
    // Lines from the previous mode would otherwise break the check for exactly one line.
    kxLogger::ClearCapturedLines(kxLogger::LevelError);
    kxFileLockHandle lock(mTarget, mode);
    fs::remove(OwnFolder(mode));
    fs::remove(Companion(".rlock_"));
    kxFileLockHandle::RefreshLockFile(mTarget, mode);
    EXPECT_TRUE(fs::is_directory(OwnFolder(mode)));
    const kxStringList& lines = kxLogger::GetCapturedLines(kxLogger::LevelError);
    ASSERT_EQ(lines.size(), 1u);
    // Searches within the line, so text the logger puts around the message does not matter.
    EXPECT_NE(lines[0].find("kxFileLockHandle: Lock folder " + OwnFolder(mode) +
                            " was gone and has been created again"),
              std::string::npos);
  }
}

TEST_F(kxFileLockHandleTest, RefreshWhileAnotherProcessHoldsTheMutexChangesNothing)
{
  kxFileLockHandle lock(mTarget, kxFileHandle::WriteLock);
  ASSERT_TRUE(kxAgePath(OwnFolder(kxFileHandle::WriteLock), 3600000));
  fs::create_directory(Companion(".mlock_"));
  kxFileLockHandle::RefreshLockFile(mTarget, kxFileHandle::WriteLock);
  // The folder was set to 3600 s old, so an age still above 3000 s means that the refresh left its
  // time alone.
  EXPECT_GT(AgeOf(OwnFolder(kxFileHandle::WriteLock)), std::chrono::seconds(3000));
  fs::remove(Companion(".mlock_"));
}

TEST(kxFileLockHandleWithoutEnvironment, FailsUntilTheProcessIdCanBeRead)
{
  try
  {
    // Returns normally once an environment is installed, for instance by an earlier test in the
    // same process; the case cannot be shown then.
    kxEnv::GetFactory();
    GTEST_SKIP() << "needs a process without an environment";
  }
  catch (const kxNotSupportedException&)
  {
  }
  const std::string target = kxTestSandbox::MakeFolder("locks") + "data.txt";
  EXPECT_THROW(kxFileLockHandle(target, kxFileHandle::ReadLock), kxNotSupportedException);
  kxInstallLockTestEnvironment();
  // The same request now succeeds, so the earlier failure must not be remembered.
  EXPECT_NO_THROW(kxFileLockHandle(target, kxFileHandle::ReadLock));
}
