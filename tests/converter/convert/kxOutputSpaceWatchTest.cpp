#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxFileIOException.h"
#include "kxOutputSpaceWatch.h"
#include "kxTestRowName.h"

namespace
{
// One chunk to be stored, in KiB: what it takes and held raw, and what the
// file system has free before it is stored.
struct cStep
{
  uint64_t mBytes;
  uint64_t mRawBytes;
  uint64_t mFree;
};

struct cWatchCase
{
  const char* mName;
  int32_t mCode;
  // KiB of raw chunks of the whole file.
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

TEST_P(kxOutputSpaceWatchTest, StopsOnlyWhenTheLeastTheOutputTakesCannotFit)
{
  const cWatchCase& row = GetParam();
  uint64_t free = 0;
  kxOutputSpaceWatch watch([&free] { return free; }, "/data/out", row.mCode);
  kxVxfWriter::cStoring storing;
  storing.mRawBytesTotal = row.mRawTotal << 10;
  for (std::size_t i = 0; i < row.mSteps.size(); ++i)
  {
    const cStep& step = row.mSteps[i];
    free = step.mFree << 10;
    storing.mChunkBytes = step.mBytes << 10;
    storing.mBytes += step.mBytes << 10;
    storing.mRawBytes += step.mRawBytes << 10;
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
    cWatchCase{
      "NoiseStopsBeforeTheChunkThatCannotFit",
      1,
      163840,
      {{10240, 10240, 40960}, {10240, 10240, 30720}, {10240, 10240, 20480}, {10240, 10240, 10240}},
      "the output will need about 160.0 MiB, 40.0 MiB are free"},
    // 16 MiB of noise before 48 MiB of zeros, into 16.5 MiB: the first
    // chunks are no measure of the rest.
    cWatchCase{"DenseChunksFirstConvert",
               1,
               65536,
               {{8192, 8192, 16896},
                {8192, 8192, 8704},
                {8, 8192, 512},
                {8, 8192, 504},
                {8, 8192, 496},
                {8, 8192, 488},
                {8, 8192, 480},
                {8, 8192, 472}},
               ""},
    // Stored raw, the least is what it takes: exactly the free space fits.
    cWatchCase{"ExactlyTheFreeSpaceFits",
               0,
               4096,
               {{1024, 1024, 4096}, {1024, 1024, 3072}, {1024, 1024, 2048}, {1024, 1024, 1024}},
               ""},
    cWatchCase{"AnotherWriterTakingTheSpaceStopsIt",
               0,
               4096,
               {{1024, 1024, 4096}, {1024, 1024, 2000}},
               "the output will need about 4.0 MiB, 2.9 MiB are free"},
    // Too little stored since the last reading to read again, but the
    // chunk is over what that reading left: read once more first.
    cWatchCase{"SpaceFreedMeanwhileCounts", 1, 65536, {{512, 512, 16384}, {16384, 16384, 32768}}, ""},
    // Zeros, then noise that cannot fit: the whole output said at the ratio
    // of the 28 MiB so far, 13 MiB stored.
    cWatchCase{"TheRestIsSaidAtTheRatioSoFar",
               1,
               65536,
               {{1024, 16384, 11264}, {8192, 8192, 10240}, {4096, 4096, 2048}},
               "the output will need about 29.8 MiB, 11.0 MiB are free"}),
  kxTestRowName());
} // namespace
