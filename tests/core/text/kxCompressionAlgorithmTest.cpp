#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kxArgumentException.h"
#include "kxCompressionAlgorithm.h"
#include "kxTwoWayMap.h"

TEST(kxTwoWayMap, UnknownAGivesTheFirstInsertedB)
{
  kxTwoWayMap<int, kxString> map;
  EXPECT_EQ(map.GetB(7), "");
  map.Insert(3, "first");
  map.Insert(4, "second");
  EXPECT_EQ(map.GetB(7), "first");
  EXPECT_EQ(map.GetB(4), "second");
  EXPECT_TRUE(map.HasA(3));
  EXPECT_FALSE(map.HasA(7));
  EXPECT_TRUE(map.HasB("second"));
  EXPECT_FALSE(map.HasB("third"));
}

TEST(kxTwoWayMap, InsertABNeverSetsTheFallback)
{
  kxTwoWayMap<int, kxString> map;
  map.InsertAB(1, "one");
  map.Insert(2, "two");
  EXPECT_EQ(map.GetB(9), "");
}

TEST(kxTwoWayMap, DuplicateSideThrowsAndLeavesBothMapsAlone)
{
  kxTwoWayMap<int, kxString> map;
  map.Insert(3, "name");
  for (const auto& pair : {std::make_pair(5, kxString("name")), std::make_pair(3, kxString("other"))})
  {
    try
    {
      map.InsertAB(pair.first, pair.second);
      ADD_FAILURE() << "no exception for " << pair.first << " " << pair.second;
    }
    catch (const kxArgumentException& error)
    {
      EXPECT_EQ(error.GetDescription(),
                "kxTwoWayMap::InsertAB(...) - Multiple entries of the same value are not allowed!");
    }
  }
  EXPECT_FALSE(map.HasA(5));
  EXPECT_FALSE(map.HasB("other"));
  EXPECT_EQ(std::distance(map.begin(), map.end()), 1);
}

TEST(kxTwoWayMap, GetAReadsBackOrLeavesTheTarget)
{
  kxTwoWayMap<int, kxString> map;
  map.Insert(8, "eight");
  map.Insert(2, "two");
  int a = 42;
  map.GetA("none", a);
  EXPECT_EQ(a, 42);
  map.GetA("eight", a);
  EXPECT_EQ(a, 8);
  EXPECT_EQ(map.GetA("two"), 2);
  EXPECT_THROW(map.GetA("none"), std::out_of_range);

  std::vector<int> order;
  for (const auto& pair : map)
    order.push_back(pair.first);
  EXPECT_EQ(order, (std::vector<int>{2, 8}));
}

TEST(kxCompressionAlgorithm, NamesAndCodesRoundTrip)
{
  const std::pair<int32_t, const char*> rows[] = {
    {0, "eCompressionAlgorithmNone"},
    {1, "eCompressionAlgorithmGzipLevel1"},
    {2, "eCompressionAlgorithmGzipLevel2"},
    {9, "eCompressionAlgorithmGzipLevel9"},
    {11, "eCompressionAlgorithmShuffleGzipLevel1"},
    {15, "eCompressionAlgorithmShuffleGzipLevel5"},
    {19, "eCompressionAlgorithmShuffleGzipLevel9"},
    {21, "eCompressionAlgorithmLZ4"},
    {31, "eCompressionAlgorithmShuffleLZ4"},
    {41, "eCompressionAlgorithmDynamicRange"},
  };
  for (const auto& row : rows)
  {
    EXPECT_EQ(kxCompressionAlgorithmToName(kxCompressionAlgorithm(row.first)), row.second);
    kxCompressionAlgorithm algorithm(-7);
    kxCompressionAlgorithmFromName(row.second, algorithm);
    EXPECT_EQ(algorithm.GetCode(), row.first) << row.second;
  }
}

TEST(kxCompressionAlgorithm, UnknownCodesAndNamesFallBack)
{
  for (int32_t code : {10, 20, 22, 30, 40, 42, -1})
    EXPECT_EQ(kxCompressionAlgorithmToName(kxCompressionAlgorithm(code)), "eCompressionAlgorithmNone")
      << code;
  for (const char* name : {"", "gzip", "ecompressionalgorithmlz4", "eCompressionAlgorithmGzipLevel10"})
  {
    kxCompressionAlgorithm algorithm(2);
    kxCompressionAlgorithmFromName(name, algorithm);
    EXPECT_EQ(algorithm.GetCode(), 2) << name;
  }
}

TEST(kxCompressionAlgorithm, PredicatesClassifyCodes)
{
  struct cCase
  {
    int32_t mCode;
    bool mNone;
    bool mGzip;
    bool mLZ4;
    bool mShuffle;
    int32_t mGzipLevel;
    bool mSupported;
  };
  const cCase cases[] = {
    {0, true, false, false, false, 0, true},    {1, false, true, false, false, 1, true},
    {9, false, true, false, false, 9, true},    {10, false, false, false, false, 0, false},
    {11, false, true, false, true, 1, true},    {15, false, true, false, true, 5, true},
    {19, false, true, false, true, 9, true},    {20, false, false, false, false, 0, false},
    {21, false, false, true, false, 0, true},   {22, false, false, false, false, 0, false},
    {31, false, false, true, true, 0, true},    {41, false, false, false, false, 0, false},
    {-1, false, false, false, false, 0, false}, {-11, false, false, false, false, 0, false},
  };
  for (const auto& c : cases)
  {
    kxCompressionAlgorithm algorithm(c.mCode);
    EXPECT_EQ(kxIsCompressionNone(algorithm), c.mNone) << c.mCode;
    EXPECT_EQ(kxIsCompressionGzip(algorithm), c.mGzip) << c.mCode;
    EXPECT_EQ(kxIsCompressionLZ4(algorithm), c.mLZ4) << c.mCode;
    EXPECT_EQ(kxIsCompressionShuffle(algorithm), c.mShuffle) << c.mCode;
    EXPECT_EQ(kxGetCompressionGzipLevel(algorithm), c.mGzipLevel) << c.mCode;
    EXPECT_EQ(kxIsCompressionSupported(algorithm), c.mSupported) << c.mCode;
  }
}
