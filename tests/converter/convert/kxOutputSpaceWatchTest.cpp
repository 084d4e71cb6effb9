#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxFileIOException.h"
#include "kxOutputSpaceWatch.h"
#include "kxTestRowName.h"

namespace
{
// One chunk to be stored, in KiB: its channel, what it takes and held raw,
// and what the file system has free before it is stored.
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
  int32_t mCode;
  // KiB of raw chunks of the whole file, equal shares of its channels.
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

TEST_P(kxOutputSpaceWatchTest, StopsOnlyWhenTheLeastTheOutputTakesCannotFit)
{
  const cWatchCase& row = GetParam();
  uint64_t free = 0;
  kxOutputSpaceWatch watch([&free] { return free; }, "/data/out", row.mCode);
  kxVxfWriter::cStoring storing;
  storing.mRawBytesTotal = row.mRawTotal << 10;
  storing.mChannelCount = row.mChannels;
  std::vector<kxVxfWriter::cStoring> channels(row.mChannels);
  for (std::size_t i = 0; i < row.mSteps.size(); ++i)
  {
    const cStep& step = row.mSteps[i];
    free = step.mFree << 10;
    kxVxfWriter::cStoring& channel = channels[step.mChannel];
    channel.mChannelBytes += step.mBytes << 10;
    channel.mChannelRawBytes += step.mRawBytes << 10;
    storing.mChunkBytes = step.mBytes << 10;
    storing.mBytes += step.mBytes << 10;
    storing.mRawBytes += step.mRawBytes << 10;
    storing.mChannel = step.mChannel;
    storing.mChannelBytes = channel.mChannelBytes;
    storing.mChannelRawBytes = channel.mChannelRawBytes;
    if (i + 1 < row.mSteps.size() || row.mError.empty())
    {
      EXPECT_NO_THROW(watch.Observe(storing)) << "step " << i;
      continue;
    }
    try
    {
      watch.Observe(storing);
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

// Code 1 deflates (1032:1 at best), code 0 stores raw. Free space shrinks
// by what is stored unless another writer takes or frees some.
INSTANTIATE_TEST_SUITE_P(
  Outputs, kxOutputSpaceWatchTest,
  testing::Values(
    // 160 MiB of noise into 40: not refused while its rest could still
    // shrink enough, stopped before the chunk that cannot fit, said at its
    // own ratio.
    cWatchCase{"NoiseStopsBeforeTheChunkThatCannotFit",
               1,
               163840,
               1,
               {{0, 10240, 10240, 40960},
                {0, 10240, 10240, 30720},
                {0, 10240, 10240, 20480},
                {0, 10240, 10240, 10240}},
               "the output will need about 160.0 MiB, 40.0 MiB are free"},
    // 16 MiB of noise before 48 MiB of zeros, into 16.5 MiB: the first
    // chunks are no measure of the rest.
    cWatchCase{"DenseChunksFirstConvert",
               1,
               65536,
               1,
               {{0, 8192, 8192, 16896},
                {0, 8192, 8192, 8704},
                {0, 8, 8192, 512},
                {0, 8, 8192, 504},
                {0, 8, 8192, 496},
                {0, 8, 8192, 488},
                {0, 8, 8192, 480},
                {0, 8, 8192, 472}},
               ""},
    // Stored raw, the least is what it takes: exactly the free space fits.
    cWatchCase{
      "ExactlyTheFreeSpaceFits",
      0,
      4096,
      1,
      {{0, 1024, 1024, 4096}, {0, 1024, 1024, 3072}, {0, 1024, 1024, 2048}, {0, 1024, 1024, 1024}},
      ""},
    cWatchCase{"AnotherWriterTakingTheSpaceStopsIt",
               0,
               4096,
               1,
               {{0, 1024, 1024, 4096}, {0, 1024, 1024, 2000}},
               "the output will need about 4.0 MiB, 2.9 MiB are free"},
    // Too little stored since the last reading to read again, but the
    // chunk is over what that reading left: read once more first.
    cWatchCase{
      "SpaceFreedMeanwhileCounts", 1, 65536, 1, {{0, 512, 512, 16384}, {0, 16384, 16384, 32768}}, ""},
    // Four channels of noise into 48 MiB: stopped within the first, said
    // as all four at its ratio.
    cWatchCase{"ChannelsNotBegunCountInTheSizeSaid",
               1,
               327680,
               4,
               {{0, 16384, 16384, 49152}, {0, 16384, 16384, 32768}, {0, 16384, 16384, 16384}},
               "the output will need about 320.0 MiB, 48.0 MiB are free"},
    // Zeros, then noise that cannot fit: the channels not begun said at
    // the better ratio, of the zeros.
    cWatchCase{"EachChannelGoesByItsOwnChunks",
               1,
               65536,
               4,
               {{0, 1024, 16384, 11264}, {1, 8192, 8192, 10240}, {1, 4096, 4096, 2048}},
               "the output will need about 19.0 MiB, 11.0 MiB are free"}),
  kxTestRowName());
} // namespace
