#pragma once

#include <cstdint>
#include <functional>

// Measures elapsed seconds on the steady clock. Takes no lock: one thread at
// a time uses a stopwatch.
class kxStopWatch
{
public:
  // Current time in nanoseconds; tests pass a clock of their own.
  using cClock = std::function<int64_t()>;

  // Accumulated 0, started now when `start` is true. Without a clock the
  // steady clock is read.
  explicit kxStopWatch(bool start, cClock clock = nullptr);

  void Start();
  // Adds the running time to the accumulated time.
  void Stop();
  // Accumulated 0 and start time now; the running state stays.
  void Reset();
  double GetElapsed() const;
  // GetElapsed, then Reset.
  double Restart();
  double StopAndGetElapsed();
  bool IsRunning() const;

private:
  int64_t GetNow() const;

  cClock mClock;
  double mAccumulated = 0;
  int64_t mStart = 0;
  bool mRunning = false;
};
