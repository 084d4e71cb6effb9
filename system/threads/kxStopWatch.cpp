#include "kxStopWatch.h"

#include <chrono>
#include <utility>

namespace
{
constexpr double kNanosecondsPerSecond = 1e9;
}

kxStopWatch::kxStopWatch(bool start, cClock clock) : mClock(std::move(clock)), mRunning(start)
{
  mStart = GetNow();
}

void kxStopWatch::Start()
{
  if (mRunning)
    return;
  mRunning = true;
  mStart = GetNow();
}

void kxStopWatch::Stop()
{
  if (!mRunning)
    return;
  mAccumulated += static_cast<double>(GetNow() - mStart) / kNanosecondsPerSecond;
  mRunning = false;
}

void kxStopWatch::Reset()
{
  mAccumulated = 0;
  mStart = GetNow();
}

double kxStopWatch::GetElapsed() const
{
  if (!mRunning)
    return mAccumulated;
  return (static_cast<double>(GetNow() - mStart) + kNanosecondsPerSecond * mAccumulated) /
         kNanosecondsPerSecond;
}

double kxStopWatch::Restart()
{
  double elapsed = GetElapsed();
  Reset();
  return elapsed;
}

double kxStopWatch::StopAndGetElapsed()
{
  double elapsed = GetElapsed();
  Stop();
  return elapsed;
}

bool kxStopWatch::IsRunning() const
{
  return mRunning;
}

int64_t kxStopWatch::GetNow() const
{
  if (mClock)
    return mClock();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
           std::chrono::steady_clock::now().time_since_epoch())
    .count();
}
