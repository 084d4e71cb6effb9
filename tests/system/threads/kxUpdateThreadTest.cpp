/*
 * Checks a worker that reports only the newest posted job. Work runs on the worker's thread, its
 * outcome is queued at the bridge, and Drain then runs the handlers on the test's own thread,
 * which is why mDelivered needs no lock. Tests therefore poll with Drain until something arrives.
 * A blocker job keeps the worker busy while further jobs are posted or cancelled.
 */
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kxArgumentException.h"
#include "kxInterruptedException.h"
#include "kxProgress.h"
#include "kxTestBridge.h"
#include "kxTestGate.h"
#include "kxTestWait.h"
#include "kxUpdateThread.h"

namespace
{
// An update thread over a test bridge, with a record of what reached the
// bridge's home thread.
class kxUpdateThreadTest : public testing::Test
{
protected:
  std::shared_ptr<kxTestBridge> mBridge = std::make_shared<kxTestBridge>();
  // Built from mBridge, so it has to be declared after it.
  kxUpdateThread mThread{mBridge, &kxUpdateThread::InstallProgressDisplay};
  std::vector<std::string> mDelivered;

  kxUpdateThread::cFinished Finished(const std::string& job)
  {
    return [this, job] { mDelivered.push_back(job + " finished"); };
  }
  kxUpdateThread::cFailed Failed(const std::string& job)
  {
    return [this, job](const kxString& name, const kxString& description) {
      mDelivered.push_back(job + " failed " + name + ": " + description);
    };
  }

  // Posts work that holds the worker until `gate` opens.
  void PostBlocker(kxTestGate& gate, kxTestGate& started)
  {
    // The work refers to both gates, so the caller must keep them alive until the blocker has
    // ended.
    mThread.Post(
      [&] {
        started.Open();
        gate.Wait();
      },
      Finished("blocker"), nullptr, Failed("blocker"));
    // The blocker must be running and not just queued, or a later post could replace it before it
    // starts. A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(started.Wait());
  }

  void Settle()
  {
    // Waits for the running job first, so that nothing can be queued after the drain. A late
    // report from an outdated job would then show up in mDelivered.
    mThread.Cancel(true);
    mBridge->Drain();
  }
};
} // namespace

TEST_F(kxUpdateThreadTest, QueuedOlderJobNeverRunsAndOnlyTheNewestReports)
{
  kxTestGate gate, started;
  PostBlocker(gate, started);
  std::atomic<bool> olderRan{false};
  mThread.Post([&] { olderRan = true; }, Finished("older"), nullptr, Failed("older"));
  mThread.Post([] {}, Finished("newer"), nullptr, Failed("newer"));
  gate.Open();
  ASSERT_TRUE(kxWaitUntil([&] { return mBridge->Drain() > 0 || !mDelivered.empty(); }));
  Settle();
  EXPECT_FALSE(olderRan);
  // The blocker ran to its end but was outdated by then, so its handler stays silent as well.
  EXPECT_EQ(std::vector<std::string>{"newer finished"}, mDelivered);
}

TEST_F(kxUpdateThreadTest, RunningJobIsInterruptedAtItsNextCancellableStep)
{
  std::atomic<bool> looping{false};
  std::atomic<bool> interrupted{false};
  mThread.Post(
    [&] {
      kxProgress progress(1000000, "loop", true);
      try
      {
        for (;;)
        {
          looping = true;
          // The loop has no exit of its own; the exception thrown from here is what ends it once a
          // newer job is posted.
          progress.Increment(1);
          std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
      }
      catch (const kxInterruptedException&)
      {
        interrupted = true;
        // Passed on so that the update thread sees the interruption. It must not reach the older
        // job's failure handler.
        throw;
      }
    },
    Finished("older"), nullptr, Failed("older"));
  // Posting earlier could drop the older job before it had started, and nothing would be
  // interrupted.
  ASSERT_TRUE(kxWaitUntil([&] { return looping.load(); }));
  mThread.Post([] {}, Finished("newer"), nullptr, Failed("newer"));
  ASSERT_TRUE(kxWaitUntil([&] {
    mBridge->Drain();
    return !mDelivered.empty();
  }));
  Settle();
  EXPECT_TRUE(interrupted);
  EXPECT_EQ(std::vector<std::string>{"newer finished"}, mDelivered);
}

TEST_F(kxUpdateThreadTest, SuccessDeliversFullProgressThenFinishedInOneCall)
{
  mThread.Post([] {}, Finished("job"),
               [this](float fraction) { mDelivered.push_back("progress " + std::to_string(fraction)); },
               nullptr);
  mThread.Cancel(true);
  // Cancelled before delivery: nothing arrives. The job may have finished and
  // queued its delivery before the cancel; the bridge then runs it, and it
  // must find itself cancelled.
  mBridge->Drain();
  EXPECT_TRUE(mDelivered.empty());
  mThread.Post([] {}, Finished("job"),
               [this](float fraction) { mDelivered.push_back("progress " + std::to_string(fraction)); },
               nullptr);
  // Drain returns the number of calls it ran. A count of 1 with two entries delivered shows that
  // progress and finish travel together.
  ASSERT_TRUE(kxWaitUntil([&] { return mBridge->Drain() == 1; }));
  EXPECT_EQ((std::vector<std::string>{"progress 1.000000", "job finished"}), mDelivered);
}

TEST_F(kxUpdateThreadTest, JobWithoutSuccessHandlersPostsNothing)
{
  std::atomic<bool> ran{false};
  mThread.Post([&] { ran = true; }, nullptr, nullptr, Failed("job"));
  ASSERT_TRUE(kxWaitUntil([&] { return ran.load(); }));
  // Waits until the job has ended, so that anything it had queued would be counted below.
  mThread.Cancel(true);
  EXPECT_EQ(0u, mBridge->Drain());
}

struct kxFailureRow
{
  std::function<void()> mWork;
  std::string mExpected;
  // Skips the 11 characters of "job failed ", so a row prints as "kxArgument: kxJob::Run: bad". A
  // text shorter than that would make substr throw.
  friend void PrintTo(const kxFailureRow& row, std::ostream* os) { *os << row.mExpected.substr(11); }
};

class kxUpdateThreadFailureTest : public kxUpdateThreadTest,
                                  public testing::WithParamInterface<kxFailureRow>
{
};

TEST_P(kxUpdateThreadFailureTest, FailureReachesTheFailedHandlerWithNameAndDescription)
{
  mThread.Post(GetParam().mWork, Finished("job"), nullptr, Failed("job"));
  ASSERT_TRUE(kxWaitUntil([&] {
    mBridge->Drain();
    return !mDelivered.empty();
  }));
  EXPECT_EQ(std::vector<std::string>{GetParam().mExpected}, mDelivered);
}

// The row without work calls an empty std::function, and its text is what libstdc++ returns from
// what() for the resulting exception.
INSTANTIATE_TEST_SUITE_P(
  Errors, kxUpdateThreadFailureTest,
  testing::Values(kxFailureRow{[] { throw kxArgumentException("kxJob::Run: bad"); },
                               "job failed kxArgument: kxJob::Run: bad"},
                  kxFailureRow{[] { throw std::runtime_error("broken"); },
                               "job failed std::exception: broken"},
                  kxFailureRow{[] { throw 42; }, "job failed unknown exception: "},
                  kxFailureRow{nullptr, "job failed std::exception: bad_function_call"}));

TEST_F(kxUpdateThreadTest, CancelWithWaitReturnsAtOnceWithoutJobs)
{
  mThread.Cancel(true);
  EXPECT_EQ(0u, mBridge->Drain());
}

TEST_F(kxUpdateThreadTest, CancelWithWaitReturnsOnlyAfterTheRunningJobEnded)
{
  kxTestGate gate, started;
  PostBlocker(gate, started);
  std::atomic<bool> cancelReturned{false};
  std::thread canceller([&] {
    mThread.Cancel(true);
    cancelReturned = true;
  });
  // Gives a cancel that does not wait for the job enough time to return and be noticed.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(cancelReturned);
  gate.Open();
  canceller.join();
  EXPECT_TRUE(cancelReturned);
  // The blocker came to a normal end, but after the cancel, so it leaves nothing for the bridge.
  EXPECT_EQ(0u, mBridge->Drain());
}

TEST_F(kxUpdateThreadTest, OfTwoRacingPostsOnlyOneSurvives)
{
  for (int round = 0; round < 200; ++round)
  {
    kxTestGate gate, started;
    PostBlocker(gate, started);
    std::atomic<int> ready{0};
    // Each thread spins until both are ready, so that the two posts come as close together as
    // possible. The blocker keeps the worker busy meanwhile, so neither job can run before the
    // other is posted.
    auto post = [&](const std::string& name) {
      ++ready;
      while (ready < 2)
      {
      }
      mThread.Post([] {}, Finished(name), nullptr, nullptr);
    };
    std::thread first(post, "first");
    std::thread second(post, "second");
    first.join();
    second.join();
    gate.Open();
    ASSERT_TRUE(kxWaitUntil([&] {
      mBridge->Drain();
      return !mDelivered.empty();
    }));
    // Gives a second job the chance to report before the deliveries are counted.
    Settle();
    ASSERT_EQ(1u, mDelivered.size()) << "round " << round;
    // The record belongs to the fixture and would otherwise carry over into the next round.
    mDelivered.clear();
  }
}

TEST(kxThreadBridgeTest, WithForwardingOffTheFunctorRunsOnTheCallingThread)
{
  kxTestBridge bridge;
  bridge.SetActive(false);
  std::thread::id ranOn;
  std::thread worker([&] { bridge.ExecuteAsync([&] { ranOn = std::this_thread::get_id(); }); });
  // Taken before the join, because a joined std::thread reports the default id.
  const std::thread::id workerId = worker.get_id();
  worker.join();
  EXPECT_EQ(workerId, ranOn);
  // The functor ran directly inside ExecuteAsync, so nothing was queued for the home thread.
  EXPECT_EQ(0u, bridge.Drain());
}
