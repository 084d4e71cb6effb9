/*
 * Exercises the queue that finishes off lock folders whose release failed, through the shared
 * instance and through a cRunnable built directly. Each entry stands for a real folder beside a
 * target in a sandbox, and a mutex folder next to it makes removal fail until the test takes it
 * away. Outcomes are read from the disk, from Reclaim or from the runnable's count, with polling
 * where a background thread does the work.
 */
#include "kxFileLockDeletionQueue.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kxFileHandle.h"
#include "kxLockTestSupport.h"
#include "kxTestRendezvous.h"
#include "kxTestSandbox.h"
#include "kxTestWait.h"
#include "kxThread.h"

namespace fs = std::filesystem;

// Shutdown ends lock-taking and queueing for the rest of the process, so
// these tests rely on ctest running every test in a process of its own.
namespace
{
class kxFileLockDeletionQueueTest : public testing::Test
{
protected:
  void SetUp() override
  {
    kxInstallLockTestEnvironment();
    mFolder = kxTestSandbox::MakeFolder("locks");
  }

  // A target with this process's lock folder of `mode` on disk, as a handle
  // leaves it when its release failed.
  std::string MakeHeldLock(const std::string& name, int32_t mode)
  {
    const std::string target = mFolder + name;
    // A read lock is two levels deep, a shared folder with one entry per process, so
    // create_directories has to make both; a write lock is one folder, such as .wlock_w.txt.
    fs::create_directories(mode == kRead
                             ? mFolder + ".rlock_" + name + "/process-" + std::to_string(getpid())
                             : mFolder + ".wlock_" + name);
    return target;
  }

  // Another process's mutex on the target: every removal attempt fails.
  void BlockRemoval(const std::string& name) { fs::create_directory(mFolder + ".mlock_" + name); }

  static bool BecomesEmpty(const std::string& folder)
  {
    return kxWaitUntil([&] { return fs::is_empty(folder); });
  }

  std::string mFolder;
};
} // namespace

TEST_F(kxFileLockDeletionQueueTest, AQueuedLockIsRemovedByTheDeletionThread)
{
  auto queue = kxFileLockDeletionQueue::Instance();
  queue->Enqueue(MakeHeldLock("w.txt", kWrite), kWrite);
  queue->Enqueue(MakeHeldLock("r.txt", kRead), kRead);
  EXPECT_TRUE(BecomesEmpty(mFolder));
}

TEST_F(kxFileLockDeletionQueueTest, ReclaimTakesQueuedEntriesBackOneByOne)
{
  // Blocking comes first: otherwise the deletion thread could remove the folder and drop the
  // entries before Reclaim asks for them.
  BlockRemoval("w.txt");
  const std::string target = MakeHeldLock("w.txt", kWrite);
  auto queue = kxFileLockDeletionQueue::Instance();
  EXPECT_FALSE(queue->Reclaim(target, kWrite));
  queue->Enqueue(target, kWrite);
  queue->Enqueue(target, kWrite);
  // Entries match on target and mode together, so the read request finds nothing. The two queued
  // write entries then satisfy two calls, and the third gets false.
  EXPECT_FALSE(queue->Reclaim(target, kRead));
  EXPECT_TRUE(queue->Reclaim(target, kWrite));
  EXPECT_TRUE(queue->Reclaim(target, kWrite));
  EXPECT_FALSE(queue->Reclaim(target, kWrite));
  EXPECT_TRUE(fs::is_directory(mFolder + ".wlock_w.txt"));
}

TEST_F(kxFileLockDeletionQueueTest, ConcurrentFirstUsesGetOneQueue)
{
  const int threads = 8;
  kxTestRendezvous rendezvous(threads);
  std::vector<std::shared_ptr<kxFileLockDeletionQueue>> seen(threads);
  std::vector<std::thread> users;
  for (int i = 0; i < threads; ++i)
    users.emplace_back([&, i] {
      rendezvous.Arrive();
      // Each thread writes only its own element of a vector sized beforehand, and the joins come
      // before the reads, so no lock is needed.
      seen[i] = kxFileLockDeletionQueue::Instance();
    });
  for (auto& user : users)
    user.join();
  for (const auto& queue : seen)
    EXPECT_EQ(queue, seen[0]);
  EXPECT_EQ(kxFileLockDeletionQueue::Instance(), seen[0]);
}

TEST_F(kxFileLockDeletionQueueTest, TerminationFlushesWhatCanGoAndStopsAtTheLimit)
{
  BlockRemoval("blocked.txt");
  auto runnable = std::make_shared<kxFileLockDeletionQueue::cRunnable>(10, 50);
  runnable->Add({MakeHeldLock("blocked.txt", kWrite), kWrite});
  runnable->Add({MakeHeldLock("free.txt", kRead), kRead});
  runnable->Terminate();
  EXPECT_EQ(runnable->GetCount(), 1u);
  // The shared parent folder has to go as well, not just this process's entry in it.
  EXPECT_FALSE(fs::exists(mFolder + ".rlock_free.txt"));
  EXPECT_TRUE(fs::is_directory(mFolder + ".wlock_blocked.txt"));
}

TEST_F(kxFileLockDeletionQueueTest, TheRunnableRetriesUntilTheFolderCanGo)
{
  BlockRemoval("w.txt");
  auto runnable = std::make_shared<kxFileLockDeletionQueue::cRunnable>(10, 50);
  runnable->Add({MakeHeldLock("w.txt", kWrite), kWrite});
  kxThread thread(runnable, true);
  // Gives the thread time for attempts that fail, so the removal seen later comes from a retry.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_TRUE(fs::is_directory(mFolder + ".wlock_w.txt"));
  fs::remove(mFolder + ".mlock_w.txt");
  EXPECT_TRUE(BecomesEmpty(mFolder));
  EXPECT_TRUE(runnable->IsEmpty());
  runnable->Terminate();
  thread.Join();
}

TEST_F(kxFileLockDeletionQueueTest, ShutdownFlushesAndEndsQueueingForGood)
{
  auto early = kxFileLockDeletionQueue::Instance();
  BlockRemoval("w.txt");
  const std::string target = MakeHeldLock("w.txt", kWrite);
  early->Enqueue(target, kWrite);
  fs::remove(mFolder + ".mlock_w.txt");
  kxFileLockDeletionQueue::Shutdown();
  // No polling here: whichever thread removed the folder, it must be gone by the time Shutdown
  // returns.
  EXPECT_TRUE(fs::is_empty(mFolder));

  MakeHeldLock("w.txt", kWrite);
  auto late = kxFileLockDeletionQueue::Instance();
  EXPECT_NE(late, early);
  for (const auto& queue : {early, late})
  {
    queue->Enqueue(target, kWrite);
    EXPECT_FALSE(queue->Reclaim(target, kWrite));
  }
}

TEST_F(kxFileLockDeletionQueueTest, ShutdownOfAnUnusedQueueOnlyDropsIt)
{
  kxFileLockDeletionQueue::Shutdown();
  auto queue = kxFileLockDeletionQueue::Instance();
  kxFileLockDeletionQueue::Shutdown();
  // The local pointer keeps the dropped queue alive, so a new queue cannot reuse its address and
  // compare equal by accident.
  EXPECT_NE(kxFileLockDeletionQueue::Instance(), queue);
}
