/*
 * Drives a stopwatch with a clock that the tests move by hand, so elapsed seconds come out exact
 * without sleeping.
 */
#include <cstdint>

#include <gtest/gtest.h>

#include "kxStopWatch.h"

namespace
{
constexpr int64_t kSecond = 1000000000;
}

TEST(kxStopWatch, AddsUpRunningTimeOnlyAcrossStartsAndStops)
{
  int64_t now = 100 * kSecond;
  kxStopWatch watch(false, [&] { return now; });
  EXPECT_FALSE(watch.IsRunning());
  now += 5 * kSecond;
  EXPECT_DOUBLE_EQ(watch.GetElapsed(), 0.0);

  watch.Start();
  now += 2 * kSecond;
  watch.Stop();
  now += 7 * kSecond;
  watch.Start();
  watch.Start(); // a second start changes nothing
  now += kSecond;
  // 2 s from the first stretch plus 1 s from the running one. The 5 s before the start and the 7 s
  // between stop and start do not count.
  EXPECT_DOUBLE_EQ(watch.GetElapsed(), 3.0);
  EXPECT_DOUBLE_EQ(watch.StopAndGetElapsed(), 3.0);
  EXPECT_FALSE(watch.IsRunning());
  now += kSecond;
  EXPECT_DOUBLE_EQ(watch.GetElapsed(), 3.0);
}

TEST(kxStopWatch, RestartAndResetBeginAnewKeepingTheRunningState)
{
  int64_t now = 0;
  kxStopWatch watch(true, [&] { return now; });
  now += kSecond / 2;
  // Restart returns the time up to the call and counts from zero again without stopping.
  EXPECT_DOUBLE_EQ(watch.Restart(), 0.5);
  EXPECT_TRUE(watch.IsRunning());
  now += kSecond / 4;
  EXPECT_DOUBLE_EQ(watch.GetElapsed(), 0.25);

  watch.Stop();
  watch.Reset();
  EXPECT_FALSE(watch.IsRunning());
  EXPECT_DOUBLE_EQ(watch.GetElapsed(), 0.0);
  watch.Start();
  now += kSecond;
  EXPECT_DOUBLE_EQ(watch.GetElapsed(), 1.0);
}
