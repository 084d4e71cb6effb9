/*
 * Checks the files that kxVxfWriter makes and the errors it gives. Tests build a synthetic
 * geometry, write it, and read the levels back: level 0 is compared with
 * kxSyntheticImageSource::GetValue, a reduced level with ReferenceMean of the level before it.
 * Other tests provoke failures, such as a removed output, a full disk, a throwing source or
 * callback and a thread that cannot start, and check what the caller sees. The level plan, the
 * plane reduction and the chunk pipeline are also tested directly, without a writer.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <zlib.h>

#include "kxArgumentException.h"
#include "kxConverterRun.h"
#include "kxFileException.h"
#include "kxNoSpaceException.h"
#include "kxStringTools.h"
#include "kxSyntheticImageSource.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxTestUser.h"
#include "kxVxfChunkCodec.h"
#include "kxVxfChunkPipeline.h"
#include "kxVxfLevelPlan.h"
#include "kxVxfReducePlane.h"
#include "kxVxfTestReader.h"
#include "kxVxfWriter.h"

namespace
{
// Writes a whole synthetic image and returns `path`. Errors of the constructor and of Write pass
// through, which the tests of refused outputs rely on. The default slab size is the writer's own,
// so a caller that names none tests the usual banding.
std::string WriteSynthetic(const std::string& path, const kxImageGeometry& geometry, int32_t code,
                           uint32_t threads = 3, uint64_t slabBytes = kxVxfWriter::cSettings().mSlabBytes)
{
  kxSyntheticImageSource source(geometry);
  kxVxfWriter::cSettings settings;
  settings.mCompression = code;
  settings.mThreads = threads;
  settings.mSlabBytes = slabBytes;
  // Comes back as the source path in the metadata document.
  settings.mSourcePath = "/data/a.tif";
  kxVxfWriter writer(path, geometry, settings);
  writer.Write(source, [](const kxVxfWriter::cProgress&) {});
  return path;
}

// The mean of every voxel of `previous` that the block of (z, y, x) covers,
// rounded half away from zero for integers: the rule written out plainly.
double ReferenceMean(const kxVxfTestLevel& previous, bool halvesZ, bool isInteger, hsize_t t, hsize_t c,
                     hsize_t z, hsize_t y, hsize_t x)
{
  // A double holds the sum of eight 32-bit integers exactly, since it stays below 2^35, so the
  // reference has no error of its own for integers.
  double sum = 0;
  int count = 0;
  // The block is cut at the end of the stack: with 5 planes, z = 2 starts at plane 4 and ends at
  // min(6, 5) = 5, so it covers plane 4 alone.
  const hsize_t zEnd = halvesZ ? std::min<hsize_t>(2 * z + 2, previous.mShape[2]) : z + 1;
  for (hsize_t zz = halvesZ ? 2 * z : z; zz < zEnd; ++zz)
  {
    for (hsize_t yy = 2 * y; yy < std::min<hsize_t>(2 * y + 2, previous.mShape[3]); ++yy)
    {
      for (hsize_t xx = 2 * x; xx < std::min<hsize_t>(2 * x + 2, previous.mShape[4]); ++xx)
      {
        sum += previous.At(t, c, zz, yy, xx);
        // Counts the voxels really covered, so a cut block is divided by its own size and not by 4
        // or 8.
        ++count;
      }
    }
  }
  const double mean = sum / count;
  // std::round takes halves away from zero. A float mean goes through float because the file
  // stores that precision, and an unrounded double would differ from it.
  return isInteger ? std::round(mean) : static_cast<double>(static_cast<float>(mean));
}

struct cRoundTripCase
{
  kxElementType mType;
  int32_t mCode;
  // The filters that the dataset must declare, in the order they are applied when writing. Empty
  // for chunks stored as they are.
  std::vector<H5Z_filter_t> mFilters;
};

class kxVxfRoundTripTest : public testing::TestWithParam<cRoundTripCase>
{
};

// Writes one element type with one code and checks the layout of level 0, its filters, its byte
// order and every voxel.
TEST_P(kxVxfRoundTripTest, StoresEveryVoxelAndDeclaresTheFilters)
{
  const cRoundTripCase& row = GetParam();
  // Edge chunks in X, Y and Z, two channels and two time points.
  const kxImageGeometry geometry = kxMakeSyntheticGeometry(290, 260, 18, 2, 2, row.mType);
  const std::string path =
    WriteSynthetic(kxTestSandbox::MakeFolder("roundtrip") + "a.vxf", geometry, row.mCode);

  const kxVxfTestLevel level = kxReadVxfTestLevel(path, 0);
  // The file's order is t, c, z, y, x, the reverse of the geometry's arguments. With the chunk
  // below, 290 = 256 + 34, 260 = 256 + 4 and 18 = 16 + 2, so every spatial axis ends in a cut
  // chunk.
  EXPECT_EQ(level.mShape, (std::array<hsize_t, 5>{2, 2, 18, 260, 290}));
  EXPECT_EQ(level.mChunk, (std::array<hsize_t, 5>{1, 1, 16, 256, 256}));
  EXPECT_EQ(level.mFilters, row.mFilters);
  EXPECT_TRUE(level.mIsLittleEndian);
  // Counted and checked once: an expectation for each of the 5,428,800 voxels would be slow, and
  // one fault could flood the log.
  std::size_t mismatches = 0;
  for (hsize_t t = 0; t < 2; ++t)
  {
    for (hsize_t c = 0; c < 2; ++c)
    {
      for (hsize_t z = 0; z < 18; ++z)
      {
        for (hsize_t y = 0; y < 260; ++y)
        {
          for (hsize_t x = 0; x < 290; ++x)
          {
            mismatches +=
              level.At(t, c, z, y, x) != kxSyntheticImageSource::GetValue(row.mType, t, c, z, y, x);
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

// Pairs each of the 7 element types with each of the 21 codes, 147 cases in all.
std::vector<cRoundTripCase> MakeRoundTripCases()
{
  const kxElementType types[] = {kxElementType::UInt8,  kxElementType::UInt16, kxElementType::UInt32,
                                 kxElementType::Int8,   kxElementType::Int16,  kxElementType::Int32,
                                 kxElementType::Float32};
  // Every deflate level, plain and shuffled: each level has its own encoder
  // and the reader decodes them all with the HDF5 library's zlib filter.
  std::vector<std::pair<int32_t, std::vector<H5Z_filter_t>>> codes = {
    {0, {}}, {21, {32004}}, {31, {H5Z_FILTER_SHUFFLE, 32004}}};
  for (int32_t level = 1; level <= 9; ++level)
  {
    // Level 3, for example, gives code 3 for plain deflate and code 13 for shuffle followed by
    // deflate.
    codes.push_back({level, {H5Z_FILTER_DEFLATE}});
    codes.push_back({10 + level, {H5Z_FILTER_SHUFFLE, H5Z_FILTER_DEFLATE}});
  }
  std::vector<cRoundTripCase> cases;
  for (const kxElementType type : types)
    for (const auto& code : codes)
      cases.push_back({type, code.first, code.second});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(TypesAndCodes, kxVxfRoundTripTest, testing::ValuesIn(MakeRoundTripCases()),
                         [](const testing::TestParamInfo<cRoundTripCase>& info) {
                           // Type and code together make the name unique, which GoogleTest
                           // requires within an instantiation.
                           return "type" + std::to_string(static_cast<int>(info.param.mType)) + "_code" +
                                  std::to_string(info.param.mCode);
                         });

// An image's size and voxel size, and the levels that should be planned for it.
struct cPlanCase
{
  uint64_t mX, mY, mZ;
  // Micrometres. Y takes the step of X, and a Z step of 0 means unknown.
  double mVoxelX, mVoxelZ;
  // (Z, Y, X) per level.
  std::vector<std::array<uint64_t, 3>> mShapes;
};

class kxVxfLevelPlanTest : public testing::TestWithParam<cPlanCase>
{
};

// Checks the plan alone, without writing a file, so the large shapes cost nothing.
TEST_P(kxVxfLevelPlanTest, HalvesXYRoundingUpAndZOnlyWhileFinerThanHalfX)
{
  const cPlanCase& row = GetParam();
  kxImageGeometry geometry = kxMakeSyntheticGeometry(row.mX, row.mY, row.mZ, 1, 1, kxElementType::UInt16);
  geometry.mVoxelSizeX = geometry.mVoxelSizeY = row.mVoxelX;
  geometry.mVoxelSizeZ = row.mVoxelZ;
  const std::vector<kxVxfLevel> levels = kxPlanVxfLevels(geometry);
  std::vector<std::array<uint64_t, 3>> shapes;
  for (const kxVxfLevel& level : levels)
  {
    // The shape is in the order t, c, z, y, x, so the last three entries are the spatial ones.
    shapes.push_back({level.mShape[2], level.mShape[3], level.mShape[4]});
    // A chunk is 16 x 256 x 256, cut to the level where that is smaller: a level of 3 x 100 x 257
    // has chunks of 3 x 100 x 256.
    EXPECT_EQ(level.mChunk, (std::array<uint64_t, 5>{1, 1, std::min<uint64_t>(16, level.mShape[2]),
                                                     std::min<uint64_t>(256, level.mShape[3]),
                                                     std::min<uint64_t>(256, level.mShape[4])}));
  }
  EXPECT_EQ(shapes, row.mShapes);
}

// Levels are added while X or Y is above 256: a width of 256 stays at one level, 257 gets a second
// of 129. Z is halved for the next level while its step is below half the step of X at the current
// level.
INSTANTIATE_TEST_SUITE_P(
  Shapes, kxVxfLevelPlanTest,
  testing::Values(cPlanCase{256, 256, 5, 0.1, 0.5, {{5, 256, 256}}},
                  cPlanCase{257, 100, 3, 0.1, 0.5, {{3, 100, 257}, {3, 50, 129}}},
                  // Z step 0.02 < 0.05 halves; then 0.04 < 0.1 halves again.
                  cPlanCase{
                    1024, 1024, 63, 0.1, 0.02, {{63, 1024, 1024}, {32, 512, 512}, {16, 256, 256}}},
                  // Halved down to one plane, Z stays there.
                  cPlanCase{1024, 700, 2, 0.1, 0.04, {{2, 700, 1024}, {1, 350, 512}, {1, 175, 256}}},
                  cPlanCase{1024, 1024, 64, 0.1, 0.5, {{64, 1024, 1024}, {64, 512, 512}, {64, 256, 256}}},
                  // Unknown steps never squash Z; a single plane stays one.
                  cPlanCase{1024, 1024, 64, 0.1, 0, {{64, 1024, 1024}, {64, 512, 512}, {64, 256, 256}}},
                  cPlanCase{600, 10, 1, 0.1, 0.01, {{1, 10, 600}, {1, 5, 300}, {1, 3, 150}}}),
  [](const testing::TestParamInfo<cPlanCase>& info) {
    const cPlanCase& row = info.param;
    // The Z step belongs in the name because two cases share the size 1024 x 1024 x 64 and differ
    // in it alone: 500 nm and 0 nm.
    return "x" + std::to_string(row.mX) + "_y" + std::to_string(row.mY) + "_z" + std::to_string(row.mZ) +
           "_dz" + std::to_string(std::lround(row.mVoxelZ * 1000)) + "nm";
  });

// Calls the reduction directly with blocks small enough to work out by hand. The third argument is
// the second plane of a block, null where Z is not halved.
TEST(kxVxfReducePlaneTest, AveragesBlocksRoundingHalvesAwayFromZero)
{
  // 3 x 3: the last column and row are cut blocks.
  const uint8_t plane[9] = {1, 2, 9, 2, 2, 8, 4, 5, 255};
  uint8_t reduced[4] = {};
  kxReduceVxfPlane(kxElementType::UInt8, plane, nullptr, 3, 3, reduced);
  // The blocks are 7 / 4 = 1.75, giving 2; 17 / 2 = 8.5, giving 9; 9 / 2 = 4.5, giving 5; and the
  // lone corner voxel 255, which stays as it is.
  EXPECT_EQ(std::vector<int>(reduced, reduced + 4), (std::vector<int>{2, 9, 5, 255}));

  const int16_t negative[4] = {-1, -1, -2, -2};
  const int16_t second[4] = {-3, -3, -3, -4};
  int16_t mean = 0;
  kxReduceVxfPlane(kxElementType::Int16, negative, nullptr, 2, 2, &mean);
  EXPECT_EQ(mean, -2); // -1.5
  kxReduceVxfPlane(kxElementType::Int16, negative, second, 2, 2, &mean);
  EXPECT_EQ(mean, -2); // -19 / 8 = -2.375

  // The sum, 17179869179, does not fit in 32 bits, so a 32-bit total would wrap. The mean is
  // 4294967294.75, which rounds up to the largest value without passing it.
  const uint32_t large[4] = {4294967295u, 4294967295u, 4294967294u, 4294967295u};
  uint32_t largeMean = 0;
  kxReduceVxfPlane(kxElementType::UInt32, large, nullptr, 2, 2, &largeMean);
  EXPECT_EQ(largeMean, 4294967295u);

  // 0.75 / 4 = 0.1875: a float mean is kept as it is, not rounded to a whole number.
  const float fractions[4] = {0.5f, 0.25f, 0.f, 0.f};
  float floatMean = 0;
  kxReduceVxfPlane(kxElementType::Float32, fractions, nullptr, 2, 2, &floatMean);
  EXPECT_FLOAT_EQ(floatMean, 0.1875f);
}

class kxVxfPyramidValuesTest : public testing::TestWithParam<kxElementType>
{
};

// Writes a pyramid of three levels and recomputes each reduced level from the stored level before
// it.
TEST_P(kxVxfPyramidValuesTest, EachLevelIsTheBlockMeanOfTheOneBefore)
{
  // Odd sizes everywhere; Z is halved too (0.02 < 0.1 / 2), from 5 planes to 3 to 2.
  kxImageGeometry geometry = kxMakeSyntheticGeometry(601, 299, 5, 2, 1, GetParam());
  geometry.mVoxelSizeX = geometry.mVoxelSizeY = 0.1;
  geometry.mVoxelSizeZ = 0.02;
  const std::string path = WriteSynthetic(kxTestSandbox::MakeFolder("pyramid") + "p.vxf", geometry, 13);
  // 601 columns become 301 and then 151, which fits a chunk's 256, so the pyramid ends at the
  // third level.
  ASSERT_EQ(kxCountVxfTestLevels(path), 3);

  const bool isInteger = GetParam() != kxElementType::Float32;
  kxVxfTestLevel previous = kxReadVxfTestLevel(path, 0);
  const std::array<std::array<hsize_t, 5>, 2> shapes = {{{1, 2, 3, 150, 301}, {1, 2, 2, 75, 151}}};
  // In the order z, y, x. The step doubles at each halving even where an odd size leaves a cut
  // block at the end.
  const std::array<std::array<double, 3>, 2> voxelSizes = {{{0.04, 0.2, 0.2}, {0.08, 0.4, 0.4}}};
  for (int k = 1; k <= 2; ++k)
  {
    const kxVxfTestLevel level = kxReadVxfTestLevel(path, k);
    ASSERT_EQ(level.mShape, shapes[k - 1]);
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_DOUBLE_EQ(level.mVoxelSize[axis], voxelSizes[k - 1][axis]);
    // Read off the shapes: 5 planes become 3 and then 2, so a change in the number of planes tells
    // that Z was halved.
    const bool halvesZ = level.mShape[2] != previous.mShape[2];
    std::size_t mismatches = 0;
    for (hsize_t c = 0; c < 2; ++c)
    {
      for (hsize_t z = 0; z < level.mShape[2]; ++z)
      {
        for (hsize_t y = 0; y < level.mShape[3]; ++y)
        {
          for (hsize_t x = 0; x < level.mShape[4]; ++x)
          {
            // The reference uses the stored level before, with its rounding, and not level 0. A
            // mean of rounded means can differ from the mean of the original voxels.
            mismatches +=
              level.At(0, c, z, y, x) != ReferenceMean(previous, halvesZ, isInteger, 0, c, z, y, x);
          }
        }
      }
    }
    EXPECT_EQ(mismatches, 0u) << "level " << k;
    previous = level;
  }
}

// One type for each kind of result: unsigned, signed, where negative halves round downwards, and
// float, which is not rounded to whole numbers.
INSTANTIATE_TEST_SUITE_P(Types, kxVxfPyramidValuesTest,
                         testing::Values(kxElementType::UInt16, kxElementType::Int8,
                                         kxElementType::Float32),
                         [](const testing::TestParamInfo<kxElementType>& info) {
                           return "type" + std::to_string(static_cast<int>(info.param));
                         });

// How an image is split into bands of rows, and the pyramid that must come out whatever the split.
struct cBandCase
{
  const char* mName;
  uint64_t mSizeZ;
  // 0.02 halves Z (finer than half of X's 0.1), 0 never does.
  double mVoxelZ;
  // 0: bands of a chunk's height; 8 MB: bands of 512 rows at level 0.
  uint64_t mSlabBytes;
  // (Z, Y, X) per level.
  std::vector<std::array<hsize_t, 3>> mShapes;
};

class kxVxfBandTest : public testing::TestWithParam<cBandCase>
{
};

// Compares the file with the plain rules voxel by voxel, so a row lost or averaged twice where two
// bands meet shows up as a mismatch.
TEST_P(kxVxfBandTest, BandsOfRowsGiveThePyramidOfWholePlanes)
{
  // Bands end inside every level but the last, some after an odd row
  // (level 2 has 275 rows), and Z blocks of 16 planes end inside the stack.
  const cBandCase& row = GetParam();
  // 1100 rows are more than four chunks of 256 high, so with bands of a chunk's height the writer
  // crosses several band borders.
  kxImageGeometry geometry = kxMakeSyntheticGeometry(300, 1100, row.mSizeZ, 1, 1, kxElementType::UInt16);
  geometry.mVoxelSizeX = geometry.mVoxelSizeY = 0.1;
  geometry.mVoxelSizeZ = row.mVoxelZ;
  const std::string path =
    WriteSynthetic(kxTestSandbox::MakeFolder("bands") + "b.vxf", geometry, 1, 3, row.mSlabBytes);
  ASSERT_EQ(kxCountVxfTestLevels(path), static_cast<int>(row.mShapes.size()));

  // Level 0 is checked against the source first, as the references for the later levels are
  // computed from what the file holds.
  kxVxfTestLevel previous = kxReadVxfTestLevel(path, 0);
  std::size_t mismatches = 0;
  for (hsize_t z = 0; z < row.mSizeZ; ++z)
  {
    for (hsize_t y = 0; y < 1100; ++y)
    {
      for (hsize_t x = 0; x < 300; ++x)
      {
        mismatches +=
          previous.At(0, 0, z, y, x) != kxSyntheticImageSource::GetValue(geometry.mType, 0, 0, z, y, x);
      }
    }
  }
  EXPECT_EQ(mismatches, 0u) << "level 0";
  for (std::size_t k = 1; k < row.mShapes.size(); ++k)
  {
    const kxVxfTestLevel level = kxReadVxfTestLevel(path, static_cast<int>(k));
    const std::array<hsize_t, 3>& shape = row.mShapes[k];
    // An ASSERT, because the loops below index the level by the expected shape.
    ASSERT_EQ(level.mShape, (std::array<hsize_t, 5>{1, 1, shape[0], shape[1], shape[2]}))
      << "level " << k;
    const bool halvesZ = level.mShape[2] != previous.mShape[2];
    mismatches = 0;
    for (hsize_t z = 0; z < shape[0]; ++z)
    {
      for (hsize_t y = 0; y < shape[1]; ++y)
        for (hsize_t x = 0; x < shape[2]; ++x)
          mismatches += level.At(0, 0, z, y, x) != ReferenceMean(previous, halvesZ, true, 0, 0, z, y, x);
    }
    EXPECT_EQ(mismatches, 0u) << "level " << k;
    previous = level;
  }
}

// With a Z step of 0.02 every reduction halves Z: 0.02 < 0.05, 0.04 < 0.1 and 0.08 < 0.2 take 40
// planes to 20, 10 and 5. The first and third cases expect the same shapes from different band
// heights.
INSTANTIATE_TEST_SUITE_P(
  Slabs, kxVxfBandTest,
  testing::Values(
    cBandCase{
      "ChunkHighHalvingZ", 40, 0.02, 0, {{40, 1100, 300}, {20, 550, 150}, {10, 275, 75}, {5, 138, 38}}},
    cBandCase{
      "ChunkHighKeepingZ", 18, 0, 0, {{18, 1100, 300}, {18, 550, 150}, {18, 275, 75}, {18, 138, 38}}},
    cBandCase{"TallerHalvingZ",
              40,
              0.02,
              8000000,
              {{40, 1100, 300}, {20, 550, 150}, {10, 275, 75}, {5, 138, 38}}}),
  kxTestRowName());

// The size must be weighed before anything is allocated or created: the error names the memory
// needed, and the folder stays empty.
TEST(kxVxfWriterTest, RefusesAnImageTooWideForTheMemoryBeforeCreatingTheFile)
{
  // One band of a chunk's height is 512 GiB.
  const kxImageGeometry geometry =
    kxMakeSyntheticGeometry(1ull << 31, 300, 1, 1, 1, kxElementType::UInt8);
  const std::string folder = kxTestSandbox::MakeFolder("memory");
  try
  {
    WriteSynthetic(folder + "w.vxf", geometry, 2);
    FAIL() << "no error";
  }
  catch (const kxArgumentException& error)
  {
    std::smatch match;
    const std::string text = error.what();
    // An ASSERT, because the captured number is read below.
    ASSERT_TRUE(
      std::regex_search(text, match, std::regex("not enough memory: the conversion needs ([0-9]+) MiB")))
      << text;
    // 2^31 columns x 256 rows x 1 byte are 2^39 bytes, which is 512 x 1024 MiB. The total must be
    // above that, as the band is not all that a conversion holds.
    EXPECT_GT(std::stoull(match[1]), 512u * 1024u);
  }
  EXPECT_TRUE(kxListTestFolder(folder).empty());
}

// Whether the output loses its name alone or together with the folder it was in.
struct cRemovedFileRow
{
  const char* mName;
  bool mWithFolder;
};

class kxVxfWriterRemovedFileTest : public testing::TestWithParam<cRemovedFileRow>
{
};

// A file the caller made and that lost its name before the writer opened
// it is told as removed, by the name the caller gives (the storage
// library's own words there are "can't retrieve real path for file").
TEST_P(kxVxfWriterRemovedFileTest, IsToldAsRemovedByItsGivenName)
{
  const std::string folder = kxTestSandbox::MakeFolder("removed");
  const std::string made = folder + "w.vxf.part-1";
  // O_EXCL makes sure that the test creates the file itself. The descriptor stays usable after the
  // unlink below, although the file then has no name.
  const int file = open(made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  ASSERT_EQ(unlink(made.c_str()), 0);
  // rmdir takes an empty folder, so it has to follow the unlink.
  if (GetParam().mWithFolder)
    ASSERT_EQ(rmdir(folder.c_str()), 0);
  kxVxfWriter::cSettings settings;
  try
  {
    // This constructor takes an open descriptor. The path beside it is the final name, which
    // differs from the name of the file that was made.
    kxVxfWriter writer(file, folder + "w.vxf",
                       kxMakeSyntheticGeometry(8, 8, 1, 1, 1, kxElementType::UInt8), settings);
    ADD_FAILURE() << "no error";
  }
  catch (const kxFileException& error)
  {
    // The message must carry the final name and not "w.vxf.part-1", which the caller's user did
    // not choose.
    EXPECT_STREQ(error.what(), ("kxVxfWriter::kxVxfWriter: output was removed, alone or with its folder, "
                                "before it was written: " +
                                folder + "w.vxf")
                                 .c_str());
  }
  close(file);
}

INSTANTIATE_TEST_SUITE_P(Removals, kxVxfWriterRemovedFileTest,
                         testing::Values(cRemovedFileRow{"Alone", false},
                                         cRemovedFileRow{"WithItsFolder", true}),
                         kxTestRowName());

struct cNoRoomRow
{
  const char* mName;
  // The file system's size; none for a full one.
  const char* mSize;
  // "{out}" stands for the output's path, which is known only once the test has made its folder.
  const char* mError;
};

class kxVxfWriterNoRoomTest : public testing::TestWithParam<cNoRoomRow>
{
};

// A disk without room is want of room where the storage library finds it
// too, past the converter's own check and its watch: when it creates the
// file, or when it stores a chunk. The converter then ends with the status
// that lets the queue run it again.
TEST_P(kxVxfWriterNoRoomTest, IsWantOfRoom)
{
  const std::string folder = kxTestSandbox::MakeFolder("noroom");
  // Handed to the helper so that it runs while the limited file system is in place, and so it must
  // create the file itself. It returns nothing, as the ASSERT inside it requires.
  const auto write = [&] {
    const int file = open((folder + "f.vxf.part-1").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0) << std::strerror(errno);
    const kxImageGeometry geometry = kxMakeSyntheticGeometry(300, 40, 20, 2, 1, kxElementType::UInt8);
    kxSyntheticImageSource source(geometry);
    kxVxfWriter::cSettings settings;
    // Stored as they are, the 300 x 40 x 20 voxels of two channels take 480,000 bytes at level 0
    // alone, so they cannot fit the 64k file system however the data would compress.
    settings.mCompression = 0;
    try
    {
      // Both steps are in one try: on the full disk the constructor fails, on the small one the
      // file is created and Write fails. The expected messages tell the two apart.
      kxVxfWriter writer(file, folder + "f.vxf", geometry, settings);
      writer.Write(source, [](const kxVxfWriter::cProgress&) {});
      ADD_FAILURE() << "no error";
    }
    catch (const kxNoSpaceException& error)
    {
      EXPECT_EQ(error.what(), kxReplaceAll(GetParam().mError, "{out}", folder + "f.vxf"));
    }
    catch (const std::exception& error)
    {
      // Any other exception is reported with its text, since passing for some other error would
      // cost the caller the chance to run the job again.
      ADD_FAILURE() << error.what();
    }
    close(file);
  };
  if (std::string(GetParam().mSize).empty())
    kxTestUser::RunOnFullFileSystem(folder, write);
  else
    kxTestUser::RunOnSmallFileSystem(folder, GetParam().mSize, write);
}

// The first row has no room to create the file at all, the second has room for the file but not
// for its chunks.
INSTANTIATE_TEST_SUITE_P(
  Disks, kxVxfWriterNoRoomTest,
  testing::Values(cNoRoomRow{"Full", "",
                             "kxVxfWriter::kxVxfWriter: cannot create {out}: no space left on device"},
                  cNoRoomRow{"TooSmall", "64k", "kxVxfWriter::Write: no space left on device"}),
  kxTestRowName());

// Fills in part of the optional metadata and leaves part unset, so that both values and nulls can
// be checked in the file.
TEST(kxVxfWriterTest, WritesTheMarkersAndTheMetadataDocument)
{
  kxImageGeometry geometry = kxMakeSyntheticGeometry(300, 20, 3, 2, 4, kxElementType::UInt16);
  geometry.mVoxelSizeX = 0.1;
  geometry.mVoxelSizeY = 0.2;
  geometry.mTimeIncrementSeconds = 2.5;
  // The second channel has neither name nor colour, and both must be written as null, not as empty
  // strings.
  geometry.mChannels = {{"DAPI", "#0000FF"}, {"", ""}};
  // The quotation mark in the second path checks that strings are escaped in the JSON.
  geometry.mFiles = {"/data/a.tif", "/data/b\".tif"};
  const std::string path = WriteSynthetic(kxTestSandbox::MakeFolder("metadata") + "m.vxf", geometry, 31);

  EXPECT_EQ(kxReadVxfTestStringAttribute(path, "vxf_format"), "vxf");
  EXPECT_EQ(kxReadVxfTestVersion(path), 1);
  const boost::json::object document = boost::json::parse(kxReadVxfTestMetadata(path)).as_object();
  EXPECT_EQ(document.at("format"), "vxf");
  EXPECT_EQ(document.at("version"), 1);
  EXPECT_EQ(document.at("axes"), boost::json::parse(R"(["t","c","z","y","x"])"));
  EXPECT_EQ(document.at("size"), boost::json::parse(R"({"x":300,"y":20,"z":3,"c":2,"t":4})"));
  EXPECT_EQ(document.at("dataType"), "uint16");
  // Z was not given: null, never a guess.
  EXPECT_EQ(document.at("voxelSize"), boost::json::parse(R"({"x":0.1,"y":0.2,"z":null,"unit":"um"})"));
  // Size times voxel size: 300 x 0.1 = 30 and 20 x 0.2 = 4. Z has no extent because its step is
  // unknown.
  EXPECT_EQ(document.at("extentMax"), boost::json::parse("[30, 4, null]"));
  EXPECT_EQ(document.at("channels"),
            boost::json::parse(R"([{"name":"DAPI","color":"#0000FF"},{"name":null,"color":null}])"));
  EXPECT_EQ(document.at("timeIncrementSeconds"), 2.5);
  // X is above 256, so there is a second level. Z keeps its 3 planes because its step is unknown,
  // and chunks are cut to a level's size, as in 20 rows instead of 256.
  EXPECT_EQ(document.at("levels"),
            boost::json::parse(R"([{"path":"levels/0","shape":[4,2,3,20,300],"chunks":[1,1,3,20,256]},
                                   {"path":"levels/1","shape":[4,2,3,10,150],"chunks":[1,1,3,10,150]}])"));
  EXPECT_EQ(document.at("source"),
            boost::json::parse(R"({"path":"/data/a.tif","format":"TIFF","imageIndex":0,
                                   "files":["/data/a.tif","/data/b\".tif"],"warnings":[]})"));
  EXPECT_EQ(document.at("compression"),
            boost::json::parse(R"({"code":31,"name":"eCompressionAlgorithmShuffleLZ4"})"));
  EXPECT_EQ(document.at("writer").at("name"), "VoximaConvert");
  // Each level's (z, y, x): NaN where the metadata says null.
  for (int k = 0; k < 2; ++k)
  {
    const std::array<double, 3> voxelSize = kxReadVxfTestLevel(path, k).mVoxelSize;
    EXPECT_TRUE(std::isnan(voxelSize[0])) << "level " << k << ": " << voxelSize[0];
    // Exact equality holds here, as multiplying a double by a power of two does not round.
    EXPECT_EQ(voxelSize[1], 0.2 * (1 << k));
    EXPECT_EQ(voxelSize[2], 0.1 * (1 << k));
  }
}

// The writer given a path must create the file itself. An existing file, or a link to one, is an
// error and its content stays untouched.
TEST(kxVxfWriterTest, NeverOpensAnExistingFileOrLink)
{
  const std::string folder = kxTestSandbox::MakeFolder("exclusive");
  std::ofstream(folder + "existing") << "keep";
  // The target is written on the next line, so by the time of the write the link leads to a real
  // file that could be overwritten.
  ASSERT_EQ(symlink((folder + "target").c_str(), (folder + "link").c_str()), 0);
  std::ofstream(folder + "target") << "keep too";
  const kxImageGeometry geometry = kxMakeSyntheticGeometry(8, 8, 1, 1, 1, kxElementType::UInt8);

  EXPECT_THROW(WriteSynthetic(folder + "existing", geometry, 0), kxFileException);
  EXPECT_THROW(WriteSynthetic(folder + "link", geometry, 0), kxFileException);
  EXPECT_EQ(kxReadWholeTestFile(folder + "existing"), "keep");
  EXPECT_EQ(kxReadWholeTestFile(folder + "target"), "keep too");
}

// A source that throws midway must end Write with that same error. If Write went on waiting for
// work that no longer comes, the test would hang here.
TEST(kxVxfWriterTest, PassesOnASourceFailureWithoutWaitingForever)
{
  const kxImageGeometry geometry = kxMakeSyntheticGeometry(700, 300, 40, 1, 1, kxElementType::UInt16);
  kxSyntheticImageSource source(geometry);
  // Called by the source with the number of the band. The exception starts inside the source and
  // must reach the caller with its text unchanged.
  source.mOnBand = [](uint64_t band) {
    if (band == 500)
      throw std::runtime_error("page 26 cannot be read");
  };
  kxVxfWriter::cSettings settings;
  settings.mCompression = 5;
  settings.mThreads = 4;
  kxVxfWriter writer(kxTestSandbox::MakeFolder("failing") + "f.vxf", geometry, settings);
  try
  {
    writer.Write(source, [](const kxVxfWriter::cProgress&) {});
    FAIL() << "no error";
  }
  catch (const std::runtime_error& error)
  {
    EXPECT_STREQ(error.what(), "page 26 cannot be read");
  }
}

// Keeps the last report and checks that it is complete: the counts done must reach totals that are
// worked out here by hand.
TEST(kxVxfWriterTest, ReportsEveryBandAndChunk)
{
  // 2 levels: 300 x 40 (2 chunks per plane slab) and 150 x 20 (1), Z 20 in 2 slabs.
  const kxImageGeometry geometry = kxMakeSyntheticGeometry(300, 40, 20, 1, 1, kxElementType::UInt8);
  kxSyntheticImageSource source(geometry);
  kxVxfWriter::cSettings settings;
  settings.mCompression = 1;
  kxVxfWriter writer(kxTestSandbox::MakeFolder("progress") + "p.vxf", geometry, settings);
  kxVxfWriter::cProgress last;
  writer.Write(source, [&](const kxVxfWriter::cProgress& progress) { last = progress; });
  // 20 planes, each read in 3 bands.
  EXPECT_EQ(last.mBandsTotal, 20u * 3u);
  EXPECT_EQ(last.mBandsRead, last.mBandsTotal);
  // Level 0 has 2 chunks across X in each of the 2 Z slabs, level 1 has 1 in each: 4 + 2 = 6.
  EXPECT_EQ(last.mChunksTotal, 2u * 2u + 2u);
  EXPECT_EQ(last.mChunksWritten, last.mChunksTotal);
}

// Writes the 300 x 40 x 20 stack of two channels of chunks of
// 16 x 40 x 256 (4 a channel) and 16 x 20 x 150 (2), edge chunks whole, to
// `path`, calling `onStoring`.
void WriteWatched(const std::string& path, const kxVxfWriter::cStoringCallback& onStoring)
{
  const kxImageGeometry geometry = kxMakeSyntheticGeometry(300, 40, 20, 2, 1, kxElementType::UInt8);
  kxSyntheticImageSource source(geometry);
  kxVxfWriter::cSettings settings;
  settings.mCompression = 1;
  settings.mThreads = 3;
  // Called before a chunk is stored. An exception thrown from it stops the write.
  settings.mOnStoring = onStoring;
  kxVxfWriter writer(path, geometry, settings);
  writer.Write(source, [](const kxVxfWriter::cProgress&) {});
}

// For each channel 4 x 163,840 + 2 x 48,000 = 751,360 bytes, so 1,502,720 for both. Chunks count
// whole: the second Z slab holds 4 planes but is counted as 16.
const uint64_t kWatchedRawBytes = 2 * (4 * 16 * 40 * 256 + 2 * 16 * 20 * 150);

// What a conversion weighs the output's size by: before each chunk, what
// it takes, and what the chunks stored so far take with it in the file and
// held raw.
TEST(kxVxfWriterTest, TellsBeforeEachChunkWhatTheStoredChunksTake)
{
  const std::string path = kxTestSandbox::MakeFolder("stored") + "s.vxf";
  std::vector<kxVxfWriter::cStoring> calls;
  WriteWatched(path, [&](const kxVxfWriter::cStoring& storing) { calls.push_back(storing); });
  // 2 channels with 4 chunks at level 0 and 2 at level 1.
  ASSERT_EQ(calls.size(), 12u);
  for (std::size_t i = 0; i < calls.size(); ++i)
  {
    EXPECT_EQ(calls[i].mRawBytesTotal, kWatchedRawBytes);
    EXPECT_GT(calls[i].mChunkBytes, 0u);
    // The running total already includes the chunk that is about to be stored, so the first call's
    // total equals its own chunk.
    EXPECT_EQ(calls[i].mBytes, (i > 0 ? calls[i - 1].mBytes : 0) + calls[i].mChunkBytes);
    EXPECT_GT(calls[i].mRawBytes, i > 0 ? calls[i - 1].mRawBytes : 0);
  }
  EXPECT_EQ(calls.back().mRawBytes, kWatchedRawBytes);
  // Every byte the chunks take in the file.
  const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  ASSERT_GE(file, 0);
  hsize_t inFile = 0;
  for (const char* level : {"levels/0", "levels/1"})
  {
    const hid_t dataset = H5Dopen2(file, level, H5P_DEFAULT);
    // The space that the stored chunks take after the filters, which is what the callback's total
    // counts.
    inFile += H5Dget_storage_size(dataset);
    H5Dclose(dataset);
  }
  H5Fclose(file);
  EXPECT_EQ(calls.back().mBytes, inFile);
  EXPECT_LT(inFile, kWatchedRawBytes);
}

// The callback lets one chunk through and throws before the second.
TEST(kxVxfWriterTest, AThrowBeforeAChunkStopsTheWrite)
{
  std::size_t calls = 0;
  try
  {
    WriteWatched(kxTestSandbox::MakeFolder("stopped") + "s.vxf", [&](const kxVxfWriter::cStoring&) {
      if (++calls == 2)
        throw std::runtime_error("stop");
    });
    ADD_FAILURE() << "not stopped";
  }
  catch (const std::runtime_error& error)
  {
    EXPECT_STREQ(error.what(), "stop");
  }
  // No chunk is stored after it.
  EXPECT_EQ(calls, 2u);
}

// Starts `start` in a forked child whose address space leaves room for one
// thread's stack only; the child's exit status: 0 when it failed with
// "cannot start a thread", 1 when it started them all, 2 for another error.
int StartThreadsWithRoomForOne(const std::function<void()>& start)
{
  // The limit is lowered in a child process because it would otherwise stay in force for the tests
  // that follow.
  const pid_t child = fork();
  if (child == 0)
  {
    std::ifstream status("/proc/self/status");
    uint64_t kibibytes = 0;
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmSize:", 0) == 0)
        kibibytes = std::stoull(line.substr(7));
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    // The present size plus 12 MiB: one stack of the usual 8 MiB fits, a second would need 16 MiB.
    limit.rlim_cur = kibibytes * 1024 + (12ull << 20);
    setrlimit(RLIMIT_AS, &limit);
    try
    {
      start();
      // _exit leaves without running exit handlers or flushing buffers copied from the parent, so
      // the child adds nothing to the test's own output.
      _exit(1);
    }
    catch (const std::runtime_error& error)
    {
      _exit(std::string(error.what()).rfind("cannot start a thread: ", 0) == 0 ? 0 : 2);
    }
  }
  int status = -1;
  waitpid(child, &status, 0);
  // The raw status of waitpid, to be read with WIFEXITED and WEXITSTATUS. A child ended by a
  // signal, as after an abort, is thus told apart from one that exited.
  return status;
}

// The threads started before one that cannot start end, and the error
// passes on: the process does not abort.
TEST(kxVxfWriterTest, AThreadThatCannotStartFailsThePoolWithAnError)
{
  if (kxConverterRun::IsUnderAddressSanitizer())
    GTEST_SKIP() << "the address sanitizer needs address space of its own for every thread";
  const kxVxfChunkCodec codec(2, 1);
  // Asks for 8 threads where one has room. Destroying a std::thread that was started but not
  // joined would terminate the process, so the pipeline has to end the started ones before the
  // error leaves its constructor.
  const int status = StartThreadsWithRoomForOne(
    [&] { kxVxfChunkPipeline pipeline(codec, 8, [](const kxVxfChunkPipeline::cChunk&) {}); });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Counts the threads of the process at every progress report and takes the highest count.
TEST(kxVxfWriterTest, RunsOneWorkerPerGrantedThread)
{
  // Compressed and reduced, so that every kind of work is there to take.
  const kxImageGeometry geometry = kxMakeSyntheticGeometry(600, 600, 40, 1, 1, kxElementType::UInt16);
  kxSyntheticImageSource source(geometry);
  kxVxfWriter::cSettings settings;
  settings.mCompression = 12;
  settings.mThreads = 3;
  // Linux lists one entry per thread here. Taking the count beforehand leaves out the calling
  // thread and others that already run.
  const std::size_t before = kxListTestFolder("/proc/self/task").size();
  std::size_t most = before;
  kxVxfWriter writer(kxTestSandbox::MakeFolder("workers") + "w.vxf", geometry, settings);
  writer.Write(source, [&](const kxVxfWriter::cProgress&) {
    most = std::max(most, kxListTestFolder("/proc/self/task").size());
  });
  // Exactly as many as granted: more would exceed the grant, fewer would leave part of it unused.
  EXPECT_EQ(most - before, 3u);
}

struct cPipelineCase
{
  const char* mName;
  int32_t mCode;
  // Makes storing slower than filling, so that chunks pile up in the pipeline.
  bool mSlowStore;
};

class kxVxfChunkPipelineTest : public testing::TestWithParam<cPipelineCase>
{
};

// Elements and encoded bytes are handed from chunk to chunk through pools:
// whether the file is slow or fast, the pipeline makes no more buffers of
// either than chunks may be in flight (the memory check counts on it), and
// no buffer goes back to a pool while its chunk still needs it.
TEST_P(kxVxfChunkPipelineTest, KeepsItsBuffersWithinTheChunksInFlightAndEveryChunkIntact)
{
  const cPipelineCase& test = GetParam();
  const kxVxfChunkCodec codec(test.mCode, 2);
  const uint32_t threads = 4;
  const std::size_t chunks = 300;
  const std::size_t chunkBytes = 64 << 10;
  // The factor 131 gives neighbouring chunks different bytes, so a buffer reused too early shows
  // as damage. Runs of 7 equal bytes let deflate shrink the data.
  const auto fill = [](std::size_t index, std::size_t byte) {
    return static_cast<uint8_t>((index * 131 + byte / 7) & 0xff);
  };
  std::mutex mutex;
  // Addresses of the stored data. A buffer taken from the pool again has an address already in the
  // set, so the set's size counts distinct buffers.
  std::set<const uint8_t*> stored;
  std::vector<int> seen(chunks, 0);
  std::size_t damaged = 0;
  kxVxfChunkPipeline pipeline(codec, threads, [&](const kxVxfChunkPipeline::cChunk& chunk) {
    if (test.mSlowStore)
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    std::vector<uint8_t> bytes(chunkBytes);
    if (codec.IsIdentity())
    {
      bytes = std::vector<uint8_t>(chunk.mRaw.begin(), chunk.mRaw.end());
    }
    else
    {
      uLongf size = bytes.size();
      // Data that does not decode to exactly one chunk is emptied, which the loop below counts as
      // damage.
      if (uncompress(bytes.data(), &size, chunk.GetStoredData(codec), chunk.GetStoredSize(codec)) !=
            Z_OK ||
          size != chunkBytes)
        bytes.clear();
    }
    // Taken after the decoding, so it covers just the records shared between calls.
    std::lock_guard<std::mutex> lock(mutex);
    stored.insert(chunk.GetStoredData(codec));
    // The test uses the X offset as the chunk's number and not as a position in an image.
    const std::size_t index = chunk.mOffset[4];
    ++seen[index];
    for (std::size_t byte = 0; byte < chunkBytes; ++byte)
    {
      // The size is compared first, so an emptied vector is not indexed. The break counts a
      // damaged chunk once.
      if (bytes.size() != chunkBytes || bytes[byte] != fill(index, byte))
      {
        ++damaged;
        break;
      }
    }
  });
  std::set<const uint8_t*> elements;
  for (std::size_t index = 0; index < chunks; ++index)
  {
    // The chunk may have been used before, so its offset and all its bytes are set anew.
    kxVxfChunkPipeline::cChunkPtr chunk = pipeline.Acquire();
    chunk->mOffset = {0, 0, 0, 0, index};
    chunk->mRaw.resize(chunkBytes);
    for (std::size_t byte = 0; byte < chunkBytes; ++byte)
      chunk->mRaw[byte] = fill(index, byte);
    // Noted before Submit, which takes the chunk away, and after the resize, which may move the
    // data.
    elements.insert(chunk->mRaw.data());
    pipeline.Submit(std::move(chunk));
  }
  // Must come before the checks: until it returns, chunks may still be on their way to the
  // callback.
  pipeline.Finish([] {});

  // The limit depends on the number of threads and on whether the chunks are encoded.
  const std::size_t most = kxVxfChunkPipeline::GetMaxChunksInFlight(threads, !codec.IsIdentity());
  EXPECT_LE(elements.size(), most);
  EXPECT_LE(stored.size(), most);
  EXPECT_EQ(damaged, 0u);
  // Each chunk is stored once: a lost one would have the count 0, a repeated one 2.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(chunks));
}

// Code 0 hands on the raw elements and code 2 encoded bytes, so both kinds of buffer are tried
// with a fast and with a slow file.
INSTANTIATE_TEST_SUITE_P(Codes, kxVxfChunkPipelineTest,
                         testing::Values(cPipelineCase{"StoredAsTheyAre_FastFile", 0, false},
                                         cPipelineCase{"StoredAsTheyAre_SlowFile", 0, true},
                                         cPipelineCase{"Deflated_FastFile", 2, false},
                                         cPipelineCase{"Deflated_SlowFile", 2, true}),
                         kxTestRowName());
} // namespace
