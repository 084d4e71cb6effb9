/*
 * Checks mutual exclusion by trying the lock from a second thread, because the holder itself must
 * not try a plain mutex and would get into a recursive one.
 */
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "kxMutex.h"
#include "kxRecursiveMutex.h"

namespace
{
template <class M>
bool OtherThreadCanLock(M& mutex)
{
  return std::async(
           std::launch::async,
           [&] {
             // A lock that was obtained is given back, so the probe leaves the mutex as it found
             // it.
             bool locked = mutex.try_lock();
             if (locked)
               mutex.unlock();
             return locked;
           })
    .get();
}
} // namespace

TEST(kxMutex, ExcludesOtherThreadsWhileHeld)
{
  kxMutex mutex;
  {
    std::lock_guard<kxMutex> lock(mutex);
    EXPECT_FALSE(OtherThreadCanLock(mutex));
  }
  EXPECT_TRUE(OtherThreadCanLock(mutex));
}

TEST(kxRecursiveMutex, TheHoldingThreadLocksAgainAndOthersWaitForTheLastUnlock)
{
  kxRecursiveMutex mutex;
  std::unique_lock<kxRecursiveMutex> outer(mutex);
  {
    std::lock_guard<kxRecursiveMutex> inner(mutex);
    EXPECT_FALSE(OtherThreadCanLock(mutex));
  }
  // The inner guard undid one of two locks, so one is still held.
  EXPECT_FALSE(OtherThreadCanLock(mutex));
  outer.unlock();
  EXPECT_TRUE(OtherThreadCanLock(mutex));
}
