/*
 * Checks the bookkeeping of held file locks: users of a path are counted, registered locks are
 * kept fresh, and shutdown gives them up. The first tests use the process-wide instance with
 * made-up paths. The later ones take real locks in a sandbox folder or bracket work with
 * BeginOperation and EndOperation, then call Shutdown. Once that has run, neither a lock nor an
 * operation can be started, so a test must do its acquiring first.
 */
#include "kxFileLockRegister.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kxFileHandleException.h"
#include "kxFileLockHandle.h"
#include "kxLockTestSupport.h"
#include "kxTestGate.h"
#include "kxTestSandbox.h"
#include "kxTestWait.h"

namespace fs = std::filesystem;

// Shutdown ends lock-taking and queueing for the rest of the process, so
// these tests rely on ctest running every test in a process of its own.
namespace
{
using cLockEntry = kxFileLockRegister::cLockEntry;

kxFileLockRegister& Register()
{
  return *kxFileLockRegister::Instance();
}
} // namespace

TEST(kxFileLockRegister, ReadersOfOnePathGoOneByOne)
{
  const cLockEntry reader{"/data/a.txt", kRead};
  Register().Register(reader);
  EXPECT_TRUE(Register().ShareReadLock(reader));
  EXPECT_TRUE(kxFileLockRegister::IsRegistered("/data/a.txt"));
  // False means that another user of the path remains and the lock must stay; true means that the
  // last one has left. Two users here take two calls.
  EXPECT_FALSE(Register().Unregister(reader));
  EXPECT_TRUE(kxFileLockRegister::IsRegistered("/data/a.txt"));
  EXPECT_TRUE(Register().Unregister(reader));
  EXPECT_FALSE(kxFileLockRegister::IsRegistered("/data/a.txt"));
}

TEST(kxFileLockRegister, UnregisteringWhatWasNotRegisteredChangesNothing)
{
  Register().Register({"/data/b.txt", kRead});
  for (const cLockEntry& stranger : {cLockEntry{"/data/b.txt", kWrite}, cLockEntry{"/data/c.txt", kRead}})
  {
    SCOPED_TRACE(stranger.mPath + " " + std::to_string(stranger.mMode));
    // True is also the answer when no entry matches. Path and mode both have to match, so a kWrite
    // entry doesn't remove the kRead one of the same path.
    EXPECT_TRUE(Register().Unregister(stranger));
    EXPECT_TRUE(kxFileLockRegister::IsRegistered("/data/b.txt"));
    EXPECT_FALSE(kxFileLockRegister::IsRegistered("/data/c.txt"));
  }
}

TEST(kxFileLockRegister, ShareReadLockOnlyJoinsAReadLockOfThePath)
{
  struct cCase
  {
    const char* mName;
    int32_t mRegisteredMode; // -1: nothing registered
    int32_t mAskedMode;
    bool mShared;
  };
  const std::vector<cCase> cases = {
    {"nothing held", -1, kRead, false},
    {"write lock held", kWrite, kRead, false},
    {"write lock asked", kRead, kWrite, false},
    {"read lock held", kRead, kRead, true},
  };
  for (const cCase& c : cases)
  {
    SCOPED_TRACE(c.mName);
    const std::string path = std::string("/share/") + c.mName;
    if (c.mRegisteredMode >= 0)
      Register().Register({path, c.mRegisteredMode});
    EXPECT_EQ(Register().ShareReadLock({path, c.mAskedMode}), c.mShared);
    // A refused request must not register anything: with nothing held, the path is still unknown
    // afterwards.
    EXPECT_EQ(kxFileLockRegister::IsRegistered(path), c.mRegisteredMode >= 0);
    // A shared user needs an Unregister of its own.
    if (c.mShared)
      EXPECT_FALSE(Register().Unregister({path, kRead}));
  }
}

TEST(kxFileLockRegister, KeepAliveRefreshesEveryRegisteredLock)
{
  kxInstallLockTestEnvironment();
  const std::string folder = kxTestSandbox::MakeFolder("locks");
  kxFileLockHandle writer(folder + "w.txt", kWrite);
  kxFileLockHandle reader(folder + "r.txt", kRead);
  // A write lock is a folder beside the file, while a read lock has a subfolder named after the
  // process id.
  const std::vector<std::string> lockFolders = {
    folder + ".wlock_w.txt", folder + ".rlock_r.txt/process-" + std::to_string(getpid())};
  // The folders are aged first, so that a time less than 60 seconds old can only come from a
  // refresh.
  for (const auto& lockFolder : lockFolders)
    ASSERT_TRUE(kxAgePath(lockFolder, 3600000));

  // This instance is separate from the process-wide one, so both paths are registered with it by
  // hand.
  kxFileLockRegister keepAlive(10);
  keepAlive.Register({folder + "w.txt", kWrite});
  keepAlive.Register({folder + "r.txt", kRead});
  for (const auto& lockFolder : lockFolders)
    EXPECT_TRUE(kxWaitUntil([&] {
      return fs::file_time_type::clock::now() - fs::last_write_time(lockFolder) <
             std::chrono::seconds(60);
    }))
      << lockFolder;
}

TEST(kxFileLockRegister, ShutdownGivesEveryHeldLockUpAndRefusesNewOnes)
{
  kxInstallLockTestEnvironment();
  const std::string folder = kxTestSandbox::MakeFolder("locks");
  auto writer = std::make_unique<kxFileLockHandle>(folder + "w.txt", kWrite);
  auto reader = std::make_unique<kxFileLockHandle>(folder + "r.txt", kRead);
  auto sharer = std::make_unique<kxFileLockHandle>(folder + "r.txt", kRead);

  kxFileLockRegister::Shutdown();
  // The three handles are still alive here, so it was Shutdown and not a destructor that removed
  // the lock folders.
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_NO_THROW(writer.reset());
  EXPECT_NO_THROW(reader.reset());
  EXPECT_NO_THROW(sharer.reset());

  try
  {
    kxFileLockHandle late(folder + "w.txt", kWrite);
    ADD_FAILURE() << "acquired after shutdown";
  }
  catch (const kxFileHandleException& e)
  {
    EXPECT_EQ(e.GetDescription(), "");
  }
  bool entered = false;
  // A refused BeginOperation leaves the flag false, and EndOperation accepts such a flag, so a
  // caller can pass it on without checking.
  EXPECT_THROW(kxFileLockRegister::BeginOperation(entered), kxFileHandleException);
  EXPECT_FALSE(entered);
  kxFileLockRegister::EndOperation(entered);
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST(kxFileLockRegister, ShutdownWaitsForAnOperationInFlight)
{
  auto begun = std::make_shared<kxTestGate>();
  std::atomic<bool> ended{false};
  bool entered = false;
  // An exception leaving a thread function would terminate the process. Caught here, it shows up
  // below as entered being false.
  std::thread operation([&] {
    try
    {
      kxFileLockRegister::BeginOperation(entered);
    }
    catch (const kxFileHandleException&)
    {
    }
    begun->Open();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Set before EndOperation, so it must be true once Shutdown has waited for the operation.
    ended = true;
    kxFileLockRegister::EndOperation(entered);
  });
  ASSERT_TRUE(begun->Wait());
  kxFileLockRegister::Shutdown();
  EXPECT_TRUE(entered);
  EXPECT_TRUE(ended);
  operation.join();
}

TEST(kxFileLockRegister, ShutdownGivesUpOnAnOperationThatNeverEnds)
{
  bool entered = false;
  kxFileLockRegister::BeginOperation(entered);
  EXPECT_TRUE(entered);
  // No EndOperation comes, yet both calls have to return: the wait is bounded, and Shutdown may be
  // repeated.
  kxFileLockRegister::Shutdown();
  kxFileLockRegister::Shutdown();
  EXPECT_THROW(kxFileLockRegister::BeginOperation(entered), kxFileHandleException);
}
