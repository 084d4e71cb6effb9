/*
 * Covers two layers: RunCapturing, which runs a runnable and stores what it throws, and the
 * factory that provides threads, either persistent workers leased by slot or temporary ones. Tasks
 * record a marker for the thread they run on, which shows whether a worker was reused or replaced.
 * Gates hold a task while the test changes something around it, and Join or destruction ends the
 * run before results are read. The last test lets a child process exit while a join is still
 * blocked.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "kxException.h"
#include "kxTestGate.h"
#include "kxTestRendezvous.h"
#include "kxTestRunnable.h"
#include "kxTestSandbox.h"
#include "kxThread.h"
#include "kxThreadEvent.h"
#include "kxThreadFactory.h"
#include "kxThreadImpl.h"

namespace
{
using namespace std::chrono_literals;

// Tells operating-system threads apart even when the system reuses ids.
uint64_t GetThreadMarker()
{
  static std::atomic<uint64_t> sNext{1};
  // The first call on a thread takes the next number, and later calls on that thread return the
  // same one.
  thread_local uint64_t tMarker = sNext++;
  return tMarker;
}

// Opens the gate when the calling thread ends.
void OpenWhenThisThreadEnds(kxTestGate& gate)
{
  struct cSignal
  {
    kxTestGate* mGate = nullptr;
    ~cSignal()
    {
      if (mGate)
        mGate->Open();
    }
  };
  // A thread_local object is destroyed when its thread exits, and that destructor opens the gate.
  // A second call on the same thread only points it at another gate. The gate must outlive the
  // thread.
  thread_local cSignal tSignal;
  tSignal.mGate = &gate;
}

// Records the marker of the thread that runs it.
class cMarkerRunnable : public kxTestRunnable
{
public:
  // The lambda uses mMutex and mMarkers, which are constructed after the base class that receives
  // it, so it must not be called before this constructor has ended.
  explicit cMarkerRunnable(std::function<void()> body = nullptr)
    : kxTestRunnable([this, body] {
        {
          // The inner block gives up the lock before the body runs, so a body held at a gate does
          // not block GetMarkers.
          std::lock_guard<std::mutex> lock(mMutex);
          mMarkers.push_back(GetThreadMarker());
        }
        if (body)
          body();
      })
  {
  }

  std::vector<uint64_t> GetMarkers()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mMarkers;
  }

private:
  std::mutex mMutex;
  std::vector<uint64_t> mMarkers;
};

int GetNiceOfThisThread()
{
  // On Linux a thread id given with PRIO_PROCESS selects that one thread, so this is the calling
  // thread's own nice value.
  return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

int GetLowPriorityNice()
{
  // The process id is also the id of the main thread. Low priority is expected two steps above its
  // nice value, capped at 19, the highest there is: 0 gives 2, and 18 gives 19.
  return std::min(getpriority(PRIO_PROCESS, static_cast<id_t>(getpid())) + 2, 19);
}
} // namespace

TEST(kxThreadRunCapturing, StoresWhateverEscapesAndCallsAfterRunOnlyAfterANormalRun)
{
  struct cCase
  {
    const char* mName;
    std::function<void()> mRun;
    std::function<void()> mAfterRun;
    bool mCallAfterRun;
    const char* mErrorName;
    const char* mErrorDescription;
    int mAfterRuns;
  };
  // A kxException keeps its own name and description. Other standard exceptions share one name and
  // keep their what() text, and a thrown value of another type leaves the description empty.
  const std::vector<cCase> cases = {
    {"returns", [] {}, [] {}, true, "", "", 1},
    {"returns, no after-run asked", [] {}, [] {}, false, "", "", 0},
    {"kxException", [] { throw kxException("kxCustom", "went wrong"); }, [] {}, true, "kxCustom",
     "went wrong", 0},
    {"standard exception", [] { throw std::runtime_error("broken"); }, [] {}, true, "std::exception",
     "broken", 0},
    {"anything else", [] { throw 42; }, [] {}, true, "unknown exception", "", 0},
    {"after-run throws", [] {}, [] { throw kxException("kxLate", "after"); }, true, "kxLate", "after", 1},
  };
  for (const auto& testCase : cases)
  {
    SCOPED_TRACE(testCase.mName);
    struct cRunnable : kxRunnable
    {
      const cCase& mCase;
      int mAfterRuns = 0;
      explicit cRunnable(const cCase& c) : mCase(c) {}
      void Run() override { mCase.mRun(); }
      void AfterRun() override
      {
        // Counted before the call, so an after-run that throws still counts, as the last case
        // expects.
        ++mAfterRuns;
        mCase.mAfterRun();
      }
    };
    auto runnable = std::make_shared<cRunnable>(testCase);
    kxThread::RunCapturing(runnable, testCase.mCallAfterRun);
    // An empty mErrorName in the table stands for a run without an error.
    EXPECT_EQ(runnable->HasError(), std::string(testCase.mErrorName) != "");
    EXPECT_EQ(runnable->GetErrorName(), testCase.mErrorName);
    EXPECT_EQ(runnable->GetErrorDescription(), testCase.mErrorDescription);
    EXPECT_EQ(runnable->mAfterRuns, testCase.mAfterRuns);
  }
  // There is no record to look at for a null runnable; the check is that the call returns.
  kxThread::RunCapturing(nullptr, true);
}

TEST(kxThreadRunCapturing, ALaterSuccessfulRunKeepsTheError)
{
  int calls = 0;
  auto runnable = std::make_shared<kxTestRunnable>([&] {
    // Only the first run throws. The second returns normally and must not wipe the record of the
    // first.
    if (calls++ == 0)
      throw std::runtime_error("first");
  });
  kxThread::RunCapturing(runnable, false);
  kxThread::RunCapturing(runnable, false);
  EXPECT_EQ(runnable->mRuns.load(), 2);
  EXPECT_EQ(runnable->GetErrorName(), "std::exception");
  EXPECT_EQ(runnable->GetErrorDescription(), "first");
}

TEST(kxThread, RunsItsRunnableOnAThreadOfTheProcessWideFactory)
{
  auto runnable =
    std::make_shared<cMarkerRunnable>([] { throw kxException("kxCustom", "on the worker"); });
  kxThread thread(runnable, false);
  EXPECT_EQ(thread.GetRunnable(), runnable);
  // Nothing has been started yet, so this join has nothing to wait for and must not cause a run.
  thread.Join();
  EXPECT_EQ(runnable->mRuns.load(), 0);
  thread.Start();
  thread.Join();
  ASSERT_EQ(runnable->GetMarkers().size(), 1u);
  EXPECT_NE(runnable->GetMarkers().front(), GetThreadMarker());
  // The exception was thrown on the worker and is read here from the runnable, after the join.
  EXPECT_EQ(runnable->GetErrorName(), "kxCustom");
  EXPECT_EQ(runnable->mAfterRuns.load(), 0);
  EXPECT_EQ(&kxThreadFactory::Instance(), &kxThreadFactory::Instance());
}

TEST(kxThreadFactory, StartingTwiceRunsTwiceInOrderOnTheSameWorker)
{
  kxThreadFactory factory;
  auto runnable = std::make_shared<cMarkerRunnable>();
  auto thread = factory.CreateThread(runnable, true);
  // The thread was created already started, so this asks for a second run, and the join below has
  // to cover both.
  thread->Start();
  thread->Join();
  EXPECT_EQ(runnable->mRuns.load(), 2);
  EXPECT_EQ(runnable->mAfterRuns.load(), 2);
  // At most one run was in flight at a time, so the two did not overlap.
  EXPECT_EQ(runnable->mMostInFlight.load(), 1);
  auto markers = runnable->GetMarkers();
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_EQ(markers[0], markers[1]);
}

TEST(kxThreadFactory, ThreadsAliveTogetherRunInParallel)
{
  kxThreadFactory factory;
  // A meeting of two is complete only when both runs are in flight together, which a single worker
  // taking them in turn could not achieve.
  kxTestRendezvous rendezvous(2);
  auto meet = [&] { rendezvous.Arrive(); };
  auto first = std::make_shared<kxTestRunnable>(meet);
  auto second = std::make_shared<kxTestRunnable>(meet);
  auto firstThread = factory.CreateThread(first, true);
  auto secondThread = factory.CreateThread(second, true);
  firstThread->Join();
  secondThread->Join();
  EXPECT_FALSE(first->HasError()) << first->GetErrorDescription();
  EXPECT_FALSE(second->HasError()) << second->GetErrorDescription();
}

TEST(kxThreadFactory, FreedSlotsAreLeasedOldestFirstAndKeepTheirWorkers)
{
  kxThreadFactory factory;
  std::vector<std::shared_ptr<cMarkerRunnable>> runnables;
  std::vector<std::shared_ptr<kxThreadImpl>> threads;
  for (int i = 0; i < 3; ++i)
  {
    runnables.push_back(std::make_shared<cMarkerRunnable>());
    threads.push_back(factory.CreateThread(runnables.back(), true));
  }
  for (auto& thread : threads)
    thread->Join();
  std::vector<uint64_t> workers;
  for (auto& runnable : runnables)
    workers.push_back(runnable->GetMarkers().at(0));
  EXPECT_NE(workers[0], workers[1]);
  EXPECT_NE(workers[1], workers[2]);
  EXPECT_NE(workers[0], workers[2]);

  // Slot 1 is given back before slot 0, so the next two leases must meet worker 1 and then worker
  // 0.
  threads[1].reset();
  threads[0].reset();
  for (int expected : {1, 0})
  {
    auto runnable = std::make_shared<cMarkerRunnable>();
    auto thread = factory.CreateThread(runnable, true);
    thread->Join();
    EXPECT_EQ(runnable->GetMarkers().at(0), workers[expected]);
    // Keeps the slot leased, which leaves slot 0 as the only free one for the second pass.
    threads.push_back(thread);
  }
}

TEST(kxThreadFactory, TheNextHolderOfASlotQueuesBehindTheTasksOfTheLastOne)
{
  kxThreadFactory factory;
  kxTestGate release;
  std::mutex orderMutex;
  std::vector<int> order;
  auto note = [&](int step) {
    std::lock_guard<std::mutex> lock(orderMutex);
    order.push_back(step);
  };
  auto blocked = std::make_shared<cMarkerRunnable>([&] {
    release.Wait();
    note(1);
  });
  auto first = factory.CreateThread(blocked, true);
  first.reset(); // the slot is free again while its task still waits

  auto next = std::make_shared<cMarkerRunnable>([&] { note(2); });
  auto second = factory.CreateThread(next, true);
  release.Open();
  second->Join();
  // Equal markers show that the second thread got the same slot and worker. Its task then had to
  // wait for the blocked one, which gives the order 1, 2.
  EXPECT_EQ(next->GetMarkers(), blocked->GetMarkers());
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(kxThreadFactory, AWorkerWhoseThreadLeftWhenIdleGetsANewThreadWithTheNextTask)
{
  // Declared first so that it outlives the factory, whose destruction ends
  // the new thread too.
  kxTestGate threadEnded;
  kxThreadFactory factory(1ms);
  auto runnable = std::make_shared<cMarkerRunnable>([&] { OpenWhenThisThreadEnds(threadEnded); });
  auto thread = factory.CreateThread(runnable, true);
  // With an idle time of 1 ms the worker's thread ends soon after the first run. Waiting for that
  // end makes sure that the second start finds no thread to reuse.
  ASSERT_TRUE(threadEnded.Wait());
  thread->Start();
  thread->Join();
  auto markers = runnable->GetMarkers();
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_NE(markers[0], markers[1]);
}

TEST(kxThreadFactory, NeverStartedThreadsJoinAtOnce)
{
  kxThreadFactory factory;
  for (bool persistent : {true, false})
  {
    SCOPED_TRACE(persistent ? "persistent" : "temporary");
    factory.SetUsePersistentThreads(persistent);
    auto runnable = std::make_shared<kxTestRunnable>();
    auto thread = factory.CreateThread(runnable, false);
    EXPECT_EQ(thread->GetRunnable(), runnable);
    thread->Join();
    EXPECT_EQ(runnable->mRuns.load(), 0);
  }
}

TEST(kxThreadFactory, LowPriorityReachesTheThreadThatRunsTheTask)
{
  kxThreadFactory factory;
  for (bool persistent : {true, false})
  {
    SCOPED_TRACE(persistent ? "persistent, set before the start" : "temporary, set after the start");
    factory.SetUsePersistentThreads(persistent);
    kxTestGate prioritySet;
    // Nice values range from -20 to 19, so a task that never stored its own cannot match the
    // expected one.
    std::atomic<int> nice{-100};
    auto runnable = std::make_shared<kxTestRunnable>([&] {
      // Holds the reading back until the priority is set, since in the temporary case SetPriority
      // comes when the task may already be running.
      prioritySet.Wait();
      nice = GetNiceOfThisThread();
    });
    auto thread = factory.CreateThread(runnable, false);
    if (persistent)
    {
      thread->SetPriority(2);
      thread->Start();
    }
    else
    {
      thread->Start();
      thread->SetPriority(2);
    }
    prioritySet.Open();
    thread->Join();
    EXPECT_EQ(nice.load(), GetLowPriorityNice());
  }
}

TEST(kxThreadFactory, ATemporaryThreadStartedAgainWaitsForItsRunningRun)
{
  kxThreadFactory factory;
  factory.SetUsePersistentThreads(false);
  kxTestGate release;
  auto runnable = std::make_shared<cMarkerRunnable>([&] { release.Wait(); });
  auto thread = factory.CreateThread(runnable, true);
  // Start may block until the first run ends, and that run waits for the gate opened below, so it
  // needs a thread of its own.
  std::thread starter([&] { thread->Start(); });
  release.Open();
  starter.join();
  thread->Join();
  EXPECT_EQ(runnable->mRuns.load(), 2);
  EXPECT_EQ(runnable->mMostInFlight.load(), 1);
  auto markers = runnable->GetMarkers();
  ASSERT_EQ(markers.size(), 2u);
  // Unlike a persistent worker, a temporary thread is replaced for each run.
  EXPECT_NE(markers[0], markers[1]);

  // Destruction joins the last run.
  auto last = std::make_shared<kxTestRunnable>([] { std::this_thread::yield(); });
  auto lastThread = factory.CreateThread(last, true);
  lastThread.reset();
  EXPECT_EQ(last->mRuns.load(), 1);
  EXPECT_EQ(last->mMostInFlight.load(), 1);
}

TEST(kxThreadFactory, ATemporaryThreadMayDropItsLastReferenceOnItself)
{
  kxThreadFactory factory;
  factory.SetUsePersistentThreads(false);
  kxTestGate dropped;
  kxTestGate done;
  std::shared_ptr<kxThreadImpl> self;
  auto runnable = std::make_shared<kxTestRunnable>([&] {
    // The task may not touch self until this test has finished assigning it and calling Start
    // through it.
    dropped.Wait();
    // This is the sole reference, so the thread object is destroyed on the very thread that its
    // destructor would otherwise join.
    self.reset();
    done.Open();
  });
  self = factory.CreateThread(runnable, false);
  self->Start();
  dropped.Open();
  // The handle is gone by now, so a gate takes the place of Join.
  EXPECT_TRUE(done.Wait());
  EXPECT_FALSE(runnable->HasError());
}

TEST(kxThreadFactory, DestructionRunsPostedTasksAndEndsTheWorkerThreads)
{
  auto factory = std::make_unique<kxThreadFactory>();
  kxTestGate release;
  kxTestGate threadEnded;
  std::atomic<bool> finished{false};
  auto runnable = std::make_shared<kxTestRunnable>([&] {
    OpenWhenThisThreadEnds(threadEnded);
    release.Wait();
    finished = true;
  });
  // The returned handle is dropped at once. The posted task has to run all the same.
  factory->CreateThread(runnable, true);
  // Destroying the factory waits for the task, so the gate is opened from another thread.
  std::thread opener([&] { release.Open(); });
  factory.reset();
  opener.join();
  EXPECT_TRUE(finished.load());
  // Asks without waiting: the worker's thread must already have ended when the destructor
  // returned.
  EXPECT_TRUE(threadEnded.IsOpen());
}

namespace
{
// An atexit handler takes no arguments, so the flag it waits for lives outside the test body.
// gExitMutex guards it.
std::mutex gExitMutex;
std::condition_variable gExitCondition;
bool gJoinReleased = false;

// Registered before the factory's first thread, so it runs after the
// factory's exit-time release.
void ExitWhenTheJoinIsReleased()
{
  std::unique_lock<std::mutex> lock(gExitMutex);
  // The predicate also catches a release that came before this wait began. Without one in 30 s the
  // exit code is 1 and the death test fails.
  bool released = gExitCondition.wait_for(lock, 30s, [] { return gJoinReleased; });
  kxTestSandbox::Leave();
  // _Exit runs no further exit handlers or destructors, so the sandbox has to be left before it.
  std::_Exit(released ? 0 : 1);
}
} // namespace

TEST(kxThreadFactoryDeathTest, ProcessExitReleasesAJoinWhoseTaskNeverEnds)
{
  // In this style the child process runs the test binary afresh, so it does not inherit a state
  // shaped by the threads of earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
    {
      std::atexit(ExitWhenTheJoinIsReleased);
      kxThreadEvent never;
      auto thread =
        std::make_shared<kxThread>(std::make_shared<kxTestRunnable>([never] { never.Wait(); }), true);
      kxTestGate joining;
      std::thread([thread, &joining] {
        // Opened just before the join, so that exit begins when this thread is at or about to
        // enter it. The gate stays valid because std::exit does not unwind the stack that holds
        // it.
        joining.Open();
        thread->Join();
        std::lock_guard<std::mutex> lock(gExitMutex);
        gJoinReleased = true;
        gExitCondition.notify_all();
      }).detach();
      joining.Wait();
      std::exit(0);
    },
    testing::ExitedWithCode(0), "");
}
