/*
 * Checks that a loader runs its function once, either on a background thread begun by StartAsync
 * or on the thread that calls LoadOrWait. The tests pass in lambdas that count runs or note their
 * thread, and hold them at a gate where a run has to be under way while other threads act.
 * LoadOrWait is the point of synchronisation: plain variables written by the load are read only
 * after it has returned.
 */
#include "kxDataLoaderImpl.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kxException.h"
#include "kxTestGate.h"
#include "kxTestWait.h"

TEST(kxDataLoaderImpl, RunsOnceWhateverTheOrderOfCalls)
{
  using cCall = void (kxDataLoaderImpl::*)();
  const std::vector<std::vector<cCall>> orders = {
    {&kxDataLoaderImpl::StartAsync, &kxDataLoaderImpl::StartAsync, &kxDataLoaderImpl::LoadOrWait},
    {&kxDataLoaderImpl::LoadOrWait, &kxDataLoaderImpl::StartAsync, &kxDataLoaderImpl::LoadOrWait},
    {&kxDataLoaderImpl::StartAsync, &kxDataLoaderImpl::LoadOrWait, &kxDataLoaderImpl::StartAsync,
     &kxDataLoaderImpl::LoadOrWait},
  };
  for (size_t i = 0; i < orders.size(); ++i)
  {
    SCOPED_TRACE(i);
    std::atomic<int> runs{0};
    kxDataLoaderImpl loader([&runs] { ++runs; });
    // Each order ends with LoadOrWait, so the run is over before runs is read and goes out of
    // scope. In the second order the load is already done when StartAsync comes, which must not
    // start another.
    for (cCall call : orders[i])
      (loader.*call)();
    EXPECT_EQ(runs, 1);
  }
}

TEST(kxDataLoaderImpl, LoadOrWaitWithoutStartRunsOnTheCallingThread)
{
  std::thread::id ranOn;
  kxDataLoaderImpl loader([&ranOn] { ranOn = std::this_thread::get_id(); });
  loader.LoadOrWait();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(kxDataLoaderImpl, StartAsyncRunsOnAnotherThread)
{
  std::thread::id ranOn;
  kxDataLoaderImpl loader([&ranOn] { ranOn = std::this_thread::get_id(); });
  loader.StartAsync();
  loader.LoadOrWait();
  // A default id belongs to no thread. Without this check the next one would also pass if the load
  // had never run.
  EXPECT_NE(ranOn, std::thread::id());
  EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(kxDataLoaderImpl, EveryWaiterReturnsOnlyAfterTheRunHasEnded)
{
  auto release = std::make_shared<kxTestGate>();
  std::atomic<bool> finished{false};
  kxDataLoaderImpl loader([release, &finished] {
    release->Wait();
    finished = true;
  });
  loader.StartAsync();

  std::atomic<int> waiting{0};
  // One element per waiter: no two threads share a byte.
  std::vector<int> sawFinished(3, 0);
  std::vector<std::thread> waiters;
  for (size_t i = 0; i < sawFinished.size(); ++i)
    waiters.emplace_back([&, i] {
      // Raised before LoadOrWait is entered, so a count of 3 only shows that the waiters are about
      // to call it.
      ++waiting;
      loader.LoadOrWait();
      // A waiter let go before the run ended would copy 0 here.
      sawFinished[i] = finished;
    });
  ASSERT_TRUE(kxWaitUntil([&] { return waiting == 3; }));
  // Give the waiters time to get past the claim into the wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release->Open();
  for (auto& waiter : waiters)
    waiter.join();
  EXPECT_EQ(sawFinished, std::vector<int>(3, 1));
}

TEST(kxDataLoaderImpl, StateOutlivesALoaderDestroyedDuringTheRun)
{
  auto release = std::make_shared<kxTestGate>();
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  std::atomic<bool> finished{false};
  {
    kxDataLoaderImpl loader([release, token, &finished] {
      release->Wait();
      ++*token;
      finished = true;
    });
    // From here on only the loader's function keeps the token alive, so watch expires when the
    // last copy of that function is destroyed.
    token.reset();
    loader.StartAsync();
  }
  EXPECT_FALSE(watch.expired());
  release->Open();
  // The function sets finished before its captures can go, so an expired token also means that the
  // run has made its last use of the local flag.
  EXPECT_TRUE(kxWaitUntil([&] { return watch.expired(); }));
  EXPECT_TRUE(finished);
}

// A failing load must not leave waiters hanging or take the process down:
// every caller of LoadOrWait, before and after the failure, gets the error.
TEST(kxDataLoaderImpl, AFailedRunReleasesItsWaitersWithTheError)
{
  struct cCase
  {
    const char* mName;
    bool mStartAsync;
  };
  for (const cCase& c : {cCase{"in the background", true}, cCase{"on the caller", false}})
  {
    SCOPED_TRACE(c.mName);
    auto release = std::make_shared<kxTestGate>();
    std::atomic<int> runs{0};
    kxDataLoaderImpl loader([release, &runs] {
      ++runs;
      release->Wait();
      throw kxException("kxTest", "no data");
    });
    // Without StartAsync the load runs inside LoadOrWait on this very thread, so the gate has to
    // be open beforehand or nobody would be left to open it.
    if (c.mStartAsync)
      loader.StartAsync();
    else
      release->Open();

    auto descriptionOfLoad = [&loader] {
      try
      {
        loader.LoadOrWait();
      }
      catch (const kxException& e)
      {
        return e.GetDescription();
      }
      return std::string("no error");
    };
    std::string first;
    if (c.mStartAsync)
    {
      std::thread waiter([&] { first = descriptionOfLoad(); });
      release->Open();
      waiter.join();
    }
    else
    {
      first = descriptionOfLoad();
    }
    EXPECT_EQ(first, "no data");
    // This call comes after the failure. It must get the stored error, and the count of 1 shows
    // that the load was not tried again.
    EXPECT_EQ(descriptionOfLoad(), "no data");
    EXPECT_EQ(runs, 1);
  }
}

TEST(kxDataLoaderImpl, AnEmptyFunctionFailsWithBadFunctionCall)
{
  kxDataLoaderImpl onCaller{std::function<void()>()};
  EXPECT_THROW(onCaller.LoadOrWait(), std::bad_function_call);

  // Calling an empty std::function throws on the thread that calls it, so here the exception has
  // to be carried from the background thread to LoadOrWait.
  kxDataLoaderImpl inBackground{std::function<void()>()};
  inBackground.StartAsync();
  EXPECT_THROW(inBackground.LoadOrWait(), std::bad_function_call);
}
