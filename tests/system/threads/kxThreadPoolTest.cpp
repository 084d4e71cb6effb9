/*
 * Checks a pool's queue order, error records, idle time-outs and shutdown. Many tests occupy the
 * only worker with a blocking task, arrange the queue behind it, release it and compare the
 * letters that the tasks appended. Results are read after WaitUntilIdle or the pool's destruction,
 * when no task is running any more. JoinAll goes further and waits for the workers themselves to
 * leave.
 */
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "kxException.h"
#include "kxTestGate.h"
#include "kxTestRendezvous.h"
#include "kxTestRunnable.h"
#include "kxThreadPool.h"

namespace
{
using namespace std::chrono_literals;

// Notes the order in which tasks run.
class cOrder
{
public:
  // The letter is noted after before has returned: a blocking task is noted once released, and one
  // whose before throws leaves no letter. The task keeps a pointer to this object, which must
  // outlive its run.
  std::shared_ptr<kxTestRunnable> MakeTask(char name, std::function<void()> before = nullptr)
  {
    return std::make_shared<kxTestRunnable>([this, name, before] {
      if (before)
        before();
      Note(name);
    });
  }

  void Note(char name)
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mNames.push_back(name);
  }

  std::string Get()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mNames;
  }

private:
  std::mutex mMutex;
  std::string mNames;
};

// A task that signals when it runs and then waits to be released.
struct cBlockingTask
{
  kxTestGate mStarted;
  kxTestGate mRelease;

  // The returned function refers to this object's gates, so the object must live until the run has
  // ended. Waiting for mStarted tells a test that a worker has taken the task out of the queue.
  std::function<void()> Body()
  {
    return [this] {
      mStarted.Open();
      mRelease.Wait();
    };
  }
};

// True once the thread sleeps in the kernel, that is blocks in a wait.
bool WaitUntilThreadSleeps(pid_t threadId)
{
  const std::string path = "/proc/self/task/" + std::to_string(threadId) + "/stat";
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline)
  {
    std::ifstream file(path);
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The state letter follows the thread name, which stands in parentheses and may contain some
    // itself, so the last one counts. In "12 (a) b) S 1" it is the one after b, and S lies two
    // characters further on.
    auto nameEnd = stat.rfind(')');
    // An unreadable file gives an empty string, which fails the first test, and the loop tries
    // again until the deadline.
    if (nameEnd != std::string::npos && nameEnd + 2 < stat.size() && stat[nameEnd + 2] == 'S')
      return true;
    std::this_thread::yield();
  }
  return false;
}
} // namespace

TEST(kxThreadPool, OneSlotRunsTasksInQueueOrderAndAFrontTaskNextAfterTheRunningOne)
{
  kxThreadPool pool(1);
  EXPECT_EQ(pool.GetNumberOfThreads(), 1u);
  cOrder order;
  cBlockingTask blocking;
  pool.AddTask(order.MakeTask('A', blocking.Body()), false);
  // A has to be running before the others are queued, or D, added at the front, could overtake it.
  ASSERT_TRUE(blocking.mStarted.Wait());
  pool.AddTask(order.MakeTask('B'), false);
  pool.AddTask(order.MakeTask('C'), false);
  pool.AddTask(order.MakeTask('D'), true);
  blocking.mRelease.Open();
  pool.WaitUntilIdle();
  // While A ran, the queue was B, C, and D went in before both.
  EXPECT_EQ(order.Get(), "ADBC");
}

TEST(kxThreadPool, ClearTasksDropsOnlyQueuedTasks)
{
  kxThreadPool pool(1);
  cOrder order;
  cBlockingTask blocking;
  pool.AddTask(order.MakeTask('A', blocking.Body()), false);
  ASSERT_TRUE(blocking.mStarted.Wait());
  auto dropped = order.MakeTask('B');
  pool.AddTask(dropped, false);
  pool.AddTask(order.MakeTask('C'), false);
  pool.ClearTasks();
  // Only the local pointer is left, so the pool gave up its reference at once and not when the
  // worker got round to it.
  EXPECT_EQ(dropped.use_count(), 1);
  pool.AddTask(order.MakeTask('D'), false);
  blocking.mRelease.Open();
  pool.WaitUntilIdle();
  // A was already running and D came after the clearing, so only B and C are lost.
  EXPECT_EQ(order.Get(), "AD");
}

TEST(kxThreadPool, FailuresStayInTheTasksErrorRecordWithOrWithoutWorkers)
{
  struct cCase
  {
    const char* mName;
    std::function<void()> mThrow;
    const char* mErrorName;
    const char* mErrorDescription;
  };
  // The pool records anything but a kxException as "..." and "?", unlike RunCapturing, which keeps
  // the text of a standard exception.
  const std::vector<cCase> cases = {
    {"kxException", [] { throw kxException("kxCustom", "went wrong"); }, "kxCustom", "went wrong"},
    {"standard exception", [] { throw std::runtime_error("broken"); }, "...", "?"},
    {"anything else", [] { throw 42; }, "...", "?"},
  };
  // With 0 slots the task runs inside AddTask and with 1 on a worker. The error record must be the
  // same.
  for (uint64_t slots : {0u, 1u})
  {
    kxThreadPool pool(slots);
    for (const auto& testCase : cases)
    {
      SCOPED_TRACE(testCase.mName);
      auto task = std::make_shared<kxTestRunnable>(testCase.mThrow);
      pool.AddTask(task, false);
      pool.WaitUntilIdle();
      EXPECT_EQ(task->mRuns.load(), 1);
      EXPECT_EQ(task->GetErrorName(), testCase.mErrorName);
      EXPECT_EQ(task->GetErrorDescription(), testCase.mErrorDescription);
    }
    pool.AddTask(nullptr, false); // ignored
    // Shows that the pool still takes and runs tasks after the failures and the null one.
    auto after = std::make_shared<kxTestRunnable>();
    pool.AddTask(after, false);
    pool.WaitUntilIdle();
    EXPECT_EQ(after->mRuns.load(), 1);
  }
}

TEST(kxThreadPool, WithoutSlotsTasksRunInsideAddTask)
{
  kxThreadPool pool(0);
  EXPECT_EQ(pool.GetNumberOfThreads(), 0u);
  std::thread::id runner;
  auto task = std::make_shared<kxTestRunnable>([&] { runner = std::this_thread::get_id(); });
  pool.AddTask(task, false);
  EXPECT_EQ(task->mRuns.load(), 1);
  EXPECT_EQ(runner, std::this_thread::get_id());
  // Nothing can be pending or running in a pool without slots, so neither call may block.
  pool.WaitUntilIdle();
  pool.JoinAll();
}

TEST(kxThreadPool, ASecondTaskGetsASecondWorker)
{
  kxThreadPool pool(2);
  // If one worker took both tasks in turn, the first would wait for a partner that is still
  // queued.
  kxTestRendezvous rendezvous(2);
  auto meet = [&] { rendezvous.Arrive(); };
  auto first = std::make_shared<kxTestRunnable>(meet);
  auto second = std::make_shared<kxTestRunnable>(meet);
  pool.AddTask(first, false);
  pool.AddTask(second, false);
  pool.WaitUntilIdle();
  EXPECT_FALSE(first->HasError()) << first->GetErrorDescription();
  EXPECT_FALSE(second->HasError()) << second->GetErrorDescription();
}

TEST(kxThreadPool, DestructionRunsEveryQueuedTaskFirst)
{
  auto pool = std::make_unique<kxThreadPool>(1);
  cOrder order;
  cBlockingTask blocking;
  pool->AddTask(order.MakeTask('A', blocking.Body()), false);
  ASSERT_TRUE(blocking.mStarted.Wait());
  pool->AddTask(order.MakeTask('B'), false);
  pool->AddTask(order.MakeTask('C'), false);
  // The reset below returns only after the queue has been worked off, so A is released from
  // another thread.
  std::thread opener([&] { blocking.mRelease.Open(); });
  pool.reset();
  opener.join();
  EXPECT_EQ(order.Get(), "ABC");
}

TEST(kxThreadPool, WorkersLeaveWhenIdleAndComeBackForTasksPostedFromManyThreads)
{
  kxThreadPool pool(3, 1ms);
  for (int round = 0; round < 10; ++round)
  {
    SCOPED_TRACE(round);
    std::atomic<int> ran{0};
    std::vector<std::thread> posters;
    for (int poster = 0; poster < 4; ++poster)
      posters.emplace_back([&, poster] {
        for (int i = 0; i < 50; ++i)
        {
          // The flag sends about a third of the tasks to the front of the queue, for poster 0
          // those with i = 0, 3, 6 and so on, so that both ends are used at the same time.
          pool.AddTask(std::make_shared<kxTestRunnable>([&] { ++ran; }), (i + poster) % 3 == 0);
          if (i % 10 == 0)
            std::this_thread::yield();
        }
      });
    for (auto& poster : posters)
      poster.join();
    // The tasks refer to ran, which belongs to this round, so they have to end before it goes out
    // of scope. Four posters with 50 tasks each make 200.
    pool.WaitUntilIdle();
    EXPECT_EQ(ran.load(), 200);
    // Returns only once every worker has left after its idle time-out; the
    // next round needs new ones.
    pool.JoinAll();
  }
}

TEST(kxThreadPool, StartAndFinishRunnablesFrameOnlyTheFirstWorkerOfASlot)
{
  cOrder order;
  kxTestGate finished;
  // The exception leaves MakeTask's function before the letter is noted, so no S appears in the
  // final order.
  auto start = order.MakeTask('S', [] { throw kxException("kxStart", "failed"); });
  auto finish = std::make_shared<kxTestRunnable>([&] {
    order.Note('F');
    finished.Open();
  });
  kxThreadPool pool(std::vector<kxThreadPool::cWorkerSetup>{{start, finish}}, 1ms);
  pool.AddTask(order.MakeTask('A'), false);
  // The finish runnable runs when the first worker leaves after its idle time. Waiting for it
  // means that B needs a second worker in the same slot.
  ASSERT_TRUE(finished.Wait());
  pool.AddTask(order.MakeTask('B'), false);
  pool.WaitUntilIdle();
  // Waits for the second worker to leave too, so a repeated finish would show up as another F.
  pool.JoinAll();
  // The failed start runnable keeps its error and the worker serves on.
  EXPECT_EQ(start->GetErrorName(), "kxStart");
  EXPECT_EQ(order.Get(), "AFB");
  EXPECT_EQ(start->mRuns.load(), 1);
  EXPECT_EQ(finish->mRuns.load(), 1);
}

TEST(kxThreadPool, ClearTasksWakesAWaiterWhenItLeavesThePoolIdle)
{
  // The only worker is held in its start runnable, so a queued task is not
  // running and no finishing task would wake the waiter.
  cBlockingTask blockingStart;
  kxThreadPool pool(
    std::vector<std::shared_ptr<kxRunnable>>{std::make_shared<kxTestRunnable>(blockingStart.Body())});
  ASSERT_TRUE(blockingStart.mStarted.Wait());
  auto queued = std::make_shared<kxTestRunnable>();
  pool.AddTask(queued, false);
  kxTestGate idle;
  std::atomic<pid_t> waiterId{0};
  kxTestGate waiting;
  std::thread waiter([&] {
    waiterId = gettid();
    waiting.Open();
    pool.WaitUntilIdle();
    idle.Open();
  });
  ASSERT_TRUE(waiting.Wait());
  // A sleeping waiter is taken to be blocked in WaitUntilIdle, so that the clearing below finds it
  // there.
  EXPECT_TRUE(WaitUntilThreadSleeps(waiterId));
  pool.ClearTasks();
  bool woken = idle.Wait();
  EXPECT_TRUE(woken);
  // Released whether or not the check passed, since the worker could not leave its start runnable
  // otherwise.
  blockingStart.mRelease.Open();
  if (!woken)
    pool.AddTask(std::make_shared<kxTestRunnable>(), false); // its end frees the waiter
  waiter.join();
  EXPECT_EQ(queued->mRuns.load(), 0);
}
