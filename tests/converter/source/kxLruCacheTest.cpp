// The readers' cache policy: least recently used out first, within a budget
// of bytes and of entries, every value given up handed back.

#include "kxLruCache.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// A cache of values named after their keys, recording what it gives up.
struct cFixture
{
  explicit cFixture(uint64_t budgetBytes, std::size_t maxEntries = SIZE_MAX)
    : mCache(budgetBytes, maxEntries, [this](std::string&& value) { mGivenUp.push_back(value); })
  {
  }
  void Insert(int key, uint64_t bytes) { mCache.Insert(key, "v" + std::to_string(key), bytes); }
  bool Has(int key) const { return mCache.Contains(key); }

  std::vector<std::string> mGivenUp;
  kxLruCache<int, std::string> mCache;
};

TEST(kxLruCacheTest, GivesUpTheLeastRecentlyUsedFirst)
{
  cFixture f(30);
  f.Insert(1, 10);
  f.Insert(2, 10);
  f.Insert(3, 10);
  ASSERT_NE(f.mCache.Find(1), nullptr);
  EXPECT_EQ(*f.mCache.Find(1), "v1");
  // 2 is now the oldest, then 3; Contains leaves the order as it is.
  EXPECT_TRUE(f.Has(2));
  f.Insert(4, 10);
  f.Insert(5, 10);
  EXPECT_EQ(f.mGivenUp, (std::vector<std::string>{"v2", "v3"}));
  EXPECT_TRUE(f.Has(1) && f.Has(4) && f.Has(5));
  EXPECT_EQ(f.mCache.Find(3), nullptr);
  EXPECT_EQ(f.mCache.GetBytes(), 30u);
}

TEST(kxLruCacheTest, KeepsWithinItsBytesAndEntries)
{
  cFixture bytes(100);
  for (int key = 0; key < 20; ++key)
  {
    bytes.Insert(key, 10 + key % 2);
    ASSERT_LE(bytes.mCache.GetBytes(), 100u) << key;
  }
  // 19 back to 11 fit: 95 bytes.
  EXPECT_TRUE(bytes.Has(11));
  EXPECT_FALSE(bytes.Has(10));
  // Room for 45 bytes more gives up the oldest until they fit, no more:
  // 19 back to 15, 53 bytes.
  bytes.mCache.MakeRoom(45);
  EXPECT_EQ(bytes.mCache.GetBytes(), 53u);
  EXPECT_TRUE(bytes.Has(15));
  EXPECT_FALSE(bytes.Has(14));

  cFixture entries(1000, 3);
  for (int key = 0; key < 5; ++key)
    entries.Insert(key, 1);
  EXPECT_EQ(entries.mCache.GetSize(), 3u);
  entries.mCache.MakeRoom(0, 2);
  EXPECT_EQ(entries.mCache.GetSize(), 1u);
  EXPECT_TRUE(entries.Has(4));
  EXPECT_EQ(entries.mGivenUp, (std::vector<std::string>{"v0", "v1", "v2", "v3"}));
}

TEST(kxLruCacheTest, KeepsAValueLargerThanTheBudgetAlone)
{
  cFixture f(50);
  f.Insert(1, 20);
  f.Insert(2, 20);
  f.Insert(3, 80);
  EXPECT_EQ(f.mGivenUp, (std::vector<std::string>{"v1", "v2"}));
  EXPECT_EQ(f.mCache.GetSize(), 1u);
  EXPECT_EQ(f.mCache.GetBytes(), 80u);
  // The next value pushes it out.
  f.Insert(4, 10);
  EXPECT_FALSE(f.Has(3));
  EXPECT_EQ(f.mCache.GetBytes(), 10u);
}

TEST(kxLruCacheTest, ErasesAndReplacesThroughTheHandler)
{
  cFixture f(100);
  for (int key = 0; key < 6; ++key)
    f.Insert(key, 10);
  f.mCache.EraseIf([](int key, const std::string&) { return key % 2 == 1; });
  EXPECT_EQ(f.mCache.GetBytes(), 30u);
  EXPECT_EQ(f.mCache.GetBytesIf([](int key, const std::string&) { return key >= 2; }), 20u);
  f.mCache.Insert(2, "new", 25);
  EXPECT_EQ(*f.mCache.Find(2), "new");
  EXPECT_EQ(f.mCache.GetBytes(), 45u);
  EXPECT_EQ(f.mGivenUp, (std::vector<std::string>{"v5", "v3", "v1", "v2"}));
}
} // namespace
