/*
 * Leases indices as lock objects and checks which one comes next: the index that has been free
 * longest, or a new one if none is free. Dropping the last pointer to a lock gives its index back.
 * Calls that have to wait run through std::async while the test gives back what they wait for.
 */
#include <cstdint>
#include <future>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "kxThreadSafeIndexPool.h"

namespace
{
constexpr uint64_t kUnlimited = std::numeric_limits<uint64_t>::max();
using cLockPtr = std::shared_ptr<kxThreadSafeIndexPool::cLock>;
} // namespace

TEST(kxThreadSafeIndexPool, HandsOutItsIndicesInOrderThenNewOnes)
{
  kxThreadSafeIndexPool pool(3);
  EXPECT_EQ(pool.GetNumberOfFree(), 3u);
  std::vector<cLockPtr> locks;
  for (uint64_t expected = 0; expected < 5; ++expected)
  {
    locks.push_back(pool.AcquireLock(kUnlimited));
    EXPECT_EQ(locks.back()->GetIndex(), expected);
  }
  EXPECT_EQ(pool.GetNumberOfFree(), 0u);
}

TEST(kxThreadSafeIndexPool, ReleasedIndicesAreReusedOldestReleasedFirst)
{
  kxThreadSafeIndexPool pool(0);
  std::vector<cLockPtr> locks;
  for (int i = 0; i < 5; ++i)
    locks.push_back(pool.AcquireLock(kUnlimited));
  // The free indices are now 3 and then 1, in the order of their release.
  locks[3].reset();
  locks[1].reset();
  EXPECT_EQ(pool.GetNumberOfFree(), 2u);
  EXPECT_EQ(pool.AcquireLock(kUnlimited)->GetIndex(), 3u);
  // The lease above went back at once and is now the newest free index.
  auto next = pool.AcquireLock(kUnlimited);
  EXPECT_EQ(next->GetIndex(), 1u);
}

TEST(kxThreadSafeIndexPool, MaximumLimitsOnlyNewIndicesAndZeroStillGivesIndexZero)
{
  kxThreadSafeIndexPool zero(0);
  // A maximum of 0 would allow no index at all and the call could never return, so it still gets
  // the first one.
  EXPECT_EQ(zero.AcquireLock(0)->GetIndex(), 0u);

  kxThreadSafeIndexPool pool(0);
  auto first = pool.AcquireLock(2);
  auto second = pool.AcquireLock(2);
  EXPECT_EQ(first->GetIndex(), 0u);
  EXPECT_EQ(second->GetIndex(), 1u);
  // Indices 0 and 1 are leased and a maximum of 2 forbids a new one, so this call can only be
  // served by the release of second.
  auto third = std::async(std::launch::async, [&] { return pool.AcquireLock(2)->GetIndex(); });
  second.reset();
  EXPECT_EQ(third.get(), 1u);
}

TEST(kxThreadSafeIndexPool, AcquireAtWaitsForALeasedIndexAndGrowsThePoolBeyondItsSize)
{
  kxThreadSafeIndexPool pool(2);
  auto five = pool.AcquireLockAt(5);
  EXPECT_EQ(five->GetIndex(), 5u);
  EXPECT_EQ(pool.GetNumberOfFree(), 5u); // 0, 1 and the new 2, 3, 4

  auto one = pool.AcquireLockAt(1);
  auto again = std::async(std::launch::async, [&] { return pool.AcquireLockAt(1)->GetIndex(); });
  one.reset();
  EXPECT_EQ(again.get(), 1u);

  std::vector<cLockPtr> locks;
  // Index 1 went back last and so comes after 4. Index 5 is still leased, which makes 6 the first
  // new one.
  for (uint64_t expected : {0u, 2u, 3u, 4u, 1u, 6u})
  {
    locks.push_back(pool.AcquireLock(kUnlimited));
    EXPECT_EQ(locks.back()->GetIndex(), expected);
  }
}

TEST(kxThreadSafeIndexPool, ResizeGrowsAtOnceAndShrinksOnceDroppedIndicesAreBack)
{
  kxThreadSafeIndexPool pool(1);
  pool.Resize(4);
  EXPECT_EQ(pool.GetNumberOfFree(), 4u);

  auto three = pool.AcquireLockAt(3);
  // Shrinking to 2 drops the indices 2 and 3. As 3 is leased, the call has to wait for its return.
  auto shrink = std::async(std::launch::async, [&] { pool.Resize(2); });
  three.reset();
  shrink.get();
  EXPECT_EQ(pool.GetNumberOfFree(), 2u);
  auto a = pool.AcquireLock(3);
  auto b = pool.AcquireLock(3);
  auto c = pool.AcquireLock(3);
  // The two remaining indices are 0 and 1 in either order. The third lease makes a new 2, which
  // the shrinking had removed.
  EXPECT_EQ(a->GetIndex() + b->GetIndex(), 1u);
  EXPECT_EQ(c->GetIndex(), 2u);
}
