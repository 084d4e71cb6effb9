#pragma once

#include <atomic>
#include <functional>
#include <utility>

#include "kxRunnable.h"

// Runnable of the thread tests: counts its runs and after-runs, notes how
// many runs overlapped, and runs a body of the test's choosing.
class kxTestRunnable : public kxRunnable
{
public:
  explicit kxTestRunnable(std::function<void()> body = nullptr) : mBody(std::move(body)) {}

  void Run() override
  {
    int inFlight = ++mInFlight;
    int seen = mMostInFlight.load();
    while (inFlight > seen && !mMostInFlight.compare_exchange_weak(seen, inFlight))
    {
    }
    ++mRuns;
    struct cLeave
    {
      std::atomic<int>& mCount;
      ~cLeave() { --mCount; }
    } leave{mInFlight};
    if (mBody)
      mBody();
  }

  void AfterRun() override { ++mAfterRuns; }

  std::atomic<int> mRuns{0};
  std::atomic<int> mAfterRuns{0};
  std::atomic<int> mMostInFlight{0};

private:
  std::function<void()> mBody;
  std::atomic<int> mInFlight{0};
};
