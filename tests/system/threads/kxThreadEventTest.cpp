/*
 * Sets an event through one copy while threads wait on others, so all copies must share one state.
 * Later waits return at once, even on a fresh copy.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kxThreadEvent.h"

TEST(kxThreadEvent, SetReleasesEveryWaiterThroughAnyCopyAndStaysSet)
{
  kxThreadEvent event;
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([copy = event, &released] {
      copy.Wait();
      ++released;
    });
  kxThreadEvent setter = event;
  setter.Set();
  for (auto& waiter : waiters)
    waiter.join();
  EXPECT_EQ(released.load(), 4);

  setter.Set();
  event.Wait();
  kxThreadEvent(event).Wait();
}
