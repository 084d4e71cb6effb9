#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kxSingleton.h"

namespace
{
struct cCounted
{
  int mValue = 0;
};
} // namespace

TEST(kxGetSingleton, ConcurrentFirstUseCreatesOnceAndAllGetTheSameObject)
{
  std::atomic<int> creations{0};
  std::function<cCounted*()> creator = [&] {
    ++creations;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return new cCounted();
  };
  std::vector<cCounted*> results(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < results.size(); ++i)
    threads.emplace_back(
      [&, i] { results[i] = kxGetSingleton<cCounted>("kxSingletonTest.Concurrent", creator); });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(creations.load(), 1);
  for (auto* result : results)
    EXPECT_EQ(result, results.front());
}

TEST(kxGetSingleton, RegisteredKeyIsReturnedWithoutCallingTheCreator)
{
  cCounted* first =
    kxGetSingleton<cCounted>("kxSingletonTest.Registered", [] { return new cCounted{7}; });
  bool called = false;
  cCounted* second = kxGetSingleton<cCounted>("kxSingletonTest.Registered", [&] {
    called = true;
    return new cCounted{9};
  });
  EXPECT_FALSE(called);
  EXPECT_EQ(second, first);
  EXPECT_EQ(second->mValue, 7);
}

TEST(kxGetSingleton, EmptyCreatorOrThrowingCreatorStoresNothing)
{
  EXPECT_THROW(kxGetSingleton<cCounted>("kxSingletonTest.Empty", {}), std::bad_function_call);
  EXPECT_THROW(kxGetSingleton<cCounted>(
                 "kxSingletonTest.Empty", []() -> cCounted* { throw std::runtime_error("no"); }),
               std::runtime_error);
  cCounted* created = kxGetSingleton<cCounted>("kxSingletonTest.Empty", [] { return new cCounted{3}; });
  EXPECT_EQ(created->mValue, 3);
}
