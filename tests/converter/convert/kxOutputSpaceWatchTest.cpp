#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxFileIOException.h"
#include "kxOutputSpaceWatch.h"
#include "kxTestRowName.h"

namespace
{
// After one stored chunk, in MiB: what the chunks stored so far take and
// held raw, and what the file system has free then.
struct cStep
{
  uint64_t mBytes;
  uint64_t mRawBytes;
  uint64_t mFree;
};

struct cWatchCase
{
  const char* mName;
  // MiB of raw chunks of the whole file.
  uint64_t mRawTotal;
  std::vector<cStep> mSteps;
  // What the last step stops with; "" when no step stops.
  std::string mError;
};

std::ostream& operator<<(std::ostream& stream, const cWatchCase& row)
{
  return stream << row.mName;
}

class kxOutputSpaceWatchTest : public testing::TestWithParam<cWatchCase>
{
};

TEST_P(kxOutputSpaceWatchTest, StopsOnceTheProjectedRestIsWellOverTheFreeSpace)
{
  const cWatchCase& row = GetParam();
  uint64_t free = 0;
  kxOutputSpaceWatch watch([&free] { return free; }, "/data/out");
  for (std::size_t i = 0; i < row.mSteps.size(); ++i)
  {
    const cStep& step = row.mSteps[i];
    free = step.mFree << 20;
    const kxVxfWriter::cStored stored{step.mBytes << 20, step.mRawBytes << 20, row.mRawTotal << 20};
    if (i + 1 < row.mSteps.size() || row.mError.empty())
    {
      EXPECT_NO_THROW(watch.Observe(stored)) << "step " << i;
      continue;
    }
    try
    {
      watch.Observe(stored);
      ADD_FAILURE() << "not stopped";
    }
    catch (const kxFileIOException& error)
    {
      EXPECT_EQ(error.what(),
                "kxOutputSpaceWatch::Observe: not enough free space in /data/out: " + row.mError);
    }
  }
  EXPECT_EQ(watch.HasStopped(), !row.mError.empty());
}

// Free space shrinks by what is stored unless another writer takes some.
INSTANTIATE_TEST_SUITE_P(
  Outputs, kxOutputSpaceWatchTest,
  testing::Values(
    // Not judged by its first chunks while they hold less than a sixteenth.
    cWatchCase{"IncompressibleStopsOnceASixteenthIsStored",
               160,
               {{5, 5, 35}, {10, 10, 30}},
               "the output will need about 160.0 MiB, 40.0 MiB are free"},
    cWatchCase{"CompressingWellNeverStops", 160, {{2, 10, 38}, {16, 80, 24}, {31, 155, 9}}, ""},
    // 48 MiB into 40: within the margin at first, stopped while 16 MiB are still free.
    cWatchCase{"ALittleTooLargeStopsBeforeTheDiskIsFull",
               160,
               {{3, 10, 37}, {24, 80, 16}},
               "the output will need about 48.0 MiB, 40.0 MiB are free"},
    // Judged once it took as much as is left, long before a sixteenth.
    cWatchCase{"ASmallFileSystemIsNotFilledFirst",
               1000,
               {{2, 2, 6}, {4, 4, 4}},
               "the output will need about 1000.0 MiB, 8.0 MiB are free"},
    cWatchCase{"AnotherWriterTakingTheSpaceStopsIt",
               160,
               {{5, 10, 195}, {30, 60, 30}},
               "the output will need about 80.0 MiB, 60.0 MiB are free"},
    // Too little stored since the last reading to read again, but the
    // projection is over what that reading left: read once more first.
    cWatchCase{"SpaceFreedMeanwhileCounts", 160, {{5, 5, 100}, {10, 10, 200}}, ""}),
  kxTestRowName());
} // namespace
