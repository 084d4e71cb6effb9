#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxFileIOException.h"
#include "kxOutputSpaceWatch.h"
#include "kxTestRowName.h"

namespace
{
// After one stored chunk, in MiB: what the chunks of its channel stored so
// far take and held raw, and what the file system has free then.
struct cStep
{
  uint64_t mChannel;
  uint64_t mBytes;
  uint64_t mRawBytes;
  uint64_t mFree;
};

struct cWatchCase
{
  const char* mName;
  // MiB of raw chunks of the whole file, equal shares of its channels.
  uint64_t mRawTotal;
  uint64_t mChannels;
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
  std::vector<cStep> channels(row.mChannels, cStep{0, 0, 0, 0});
  for (std::size_t i = 0; i < row.mSteps.size(); ++i)
  {
    const cStep& step = row.mSteps[i];
    free = step.mFree << 20;
    channels[step.mChannel] = step;
    kxVxfWriter::cStored stored;
    for (const cStep& channel : channels)
    {
      stored.mBytes += channel.mBytes << 20;
      stored.mRawBytes += channel.mRawBytes << 20;
    }
    stored.mRawBytesTotal = row.mRawTotal << 20;
    stored.mChannel = step.mChannel;
    stored.mChannelCount = row.mChannels;
    stored.mChannelBytes = step.mBytes << 20;
    stored.mChannelRawBytes = step.mRawBytes << 20;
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
               1,
               {{0, 5, 5, 35}, {0, 10, 10, 30}},
               "the output will need about 160.0 MiB, 40.0 MiB are free"},
    cWatchCase{
      "CompressingWellNeverStops", 160, 1, {{0, 2, 10, 38}, {0, 16, 80, 24}, {0, 31, 155, 9}}, ""},
    // 48 MiB into 40: within the margin at first, stopped while 16 MiB are still free.
    cWatchCase{"ALittleTooLargeStopsBeforeTheDiskIsFull",
               160,
               1,
               {{0, 3, 10, 37}, {0, 24, 80, 16}},
               "the output will need about 48.0 MiB, 40.0 MiB are free"},
    // Judged once it took as much as is left, long before a sixteenth.
    cWatchCase{"ASmallFileSystemIsNotFilledFirst",
               1000,
               1,
               {{0, 2, 2, 6}, {0, 4, 4, 4}},
               "the output will need about 1000.0 MiB, 8.0 MiB are free"},
    cWatchCase{"AnotherWriterTakingTheSpaceStopsIt",
               160,
               1,
               {{0, 5, 10, 195}, {0, 30, 60, 30}},
               "the output will need about 80.0 MiB, 60.0 MiB are free"},
    // Too little stored since the last reading to read again, but the
    // projection is over what that reading left: read once more first.
    cWatchCase{"SpaceFreedMeanwhileCounts", 160, 1, {{0, 5, 5, 100}, {0, 10, 10, 200}}, ""},
    // A channel of noise before three of zeros: 17 MiB into 24, never
    // taken for four channels of noise.
    cWatchCase{
      "AChannelNotBegunCountsForNothing",
      64,
      4,
      {{0, 2, 2, 22}, {0, 8, 8, 16}, {0, 16, 16, 8}, {1, 1, 16, 7}, {2, 1, 16, 6}, {3, 1, 16, 5}},
      ""},
    // Zeros, then noise that cannot fit: judged by its own chunks, however
    // well the channel before it compressed. The channels not begun count
    // in the size said at the better ratio, of the zeros.
    cWatchCase{"EachChannelGoesByItsOwnChunks",
               64,
               4,
               {{0, 1, 16, 11}, {1, 2, 2, 9}},
               "the output will need about 19.0 MiB, 12.0 MiB are free"},
    // Four channels of noise into 48 MiB: stopped within the first, said
    // as all four.
    cWatchCase{"ChannelsNotBegunCountInTheSizeSaid",
               320,
               4,
               {{0, 8, 8, 40}},
               "the output will need about 320.0 MiB, 48.0 MiB are free"}),
  kxTestRowName());
} // namespace
