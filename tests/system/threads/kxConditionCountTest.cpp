#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kxConditionCount.h"
#include "kxTestGate.h"

TEST(kxConditionCount, ReachedTargetsReturnAtOnceReportingAtMostTheTarget)
{
  struct cCase
  {
    const char* mName;
    uint64_t mCount;
    uint64_t mTarget;
    std::vector<uint64_t> mPieces;
  };
  const std::vector<cCase> cases = {
    {"target 0 on 0", 0, 0, {}},
    {"target 0 on 4", 4, 0, {}},
    {"exactly reached", 3, 3, {3}},
    {"passed", 5, 3, {3}},
  };
  for (const auto& testCase : cases)
  {
    SCOPED_TRACE(testCase.mName);
    kxConditionCount count;
    count.Add(testCase.mCount);
    std::vector<uint64_t> pieces;
    count.WaitFor(testCase.mTarget, [&](uint64_t piece) { pieces.push_back(piece); });
    EXPECT_EQ(pieces, testCase.mPieces);
  }
  kxConditionCount withoutCallback;
  withoutCallback.WaitFor(0, nullptr);
}

TEST(kxConditionCount, WaiterGetsWhatWasCountedThenEveryIncreaseThroughACopy)
{
  kxConditionCount count;
  count.Add(1);
  kxTestGate waiting;
  std::vector<uint64_t> pieces;
  std::thread waiter([&, copy = count] {
    copy.WaitFor(10, [&](uint64_t piece) {
      pieces.push_back(piece);
      // The first piece comes before the wait begins, under the counter's
      // mutex, so no later increase can slip in before the waiter waits.
      waiting.Open();
    });
  });
  ASSERT_TRUE(waiting.Wait());
  kxConditionCount adder = count;
  for (int i = 0; i < 4; ++i)
    adder.Increment();
  adder.Add(7);
  waiter.join();
  ASSERT_GE(pieces.size(), 2u);
  EXPECT_EQ(pieces.front(), 1u);
  for (uint64_t piece : pieces)
    EXPECT_NE(piece, 0u);
  // Later pieces are whole increases, so together they pass the target.
  EXPECT_EQ(std::accumulate(pieces.begin(), pieces.end(), uint64_t(0)), 12u);
}
