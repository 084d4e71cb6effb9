// The CZI describer against the facts the samples' sources state, and its
// answers for synthetic and damaged files.

#include "kxCziFormat.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

#include "kxAnswerReader.h"
#include "kxConverterProtocol.h"
#include "kxConverterRun.h"
#include "kxCziTestFile.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxVxfTestReader.h"

namespace
{
// The sizes X Y Z C T of a description.
std::string Sizes(const kxImageDescription& description)
{
  const kxImageGeometry& g = description.mGeometry;
  return std::to_string(g.mSizeX) + " " + std::to_string(g.mSizeY) + " " + std::to_string(g.mSizeZ) +
         " " + std::to_string(g.mSizeC) + " " + std::to_string(g.mSizeT);
}

struct cSampleCase
{
  const char* mName;
  const char* mFile;
  // Per image: name and sizes X Y Z C T.
  std::vector<std::pair<std::string, std::string>> mImages;
  // Micrometres, 0 for unknown.
  double mVoxelX, mVoxelZ;
  const char* mTypeName;
};

using kxCziSampleTest = testing::TestWithParam<cSampleCase>;

TEST_P(kxCziSampleTest, DescribesTheSourcesFacts)
{
  const cSampleCase& row = GetParam();
  if (!kxCziTestFile::HasSample(row.mFile))
    GTEST_SKIP() << "no sample " << row.mFile;
  const std::vector<kxImageDescription> images =
    kxCziFormat::Describe(kxCziTestFile::GetSample(row.mFile));
  ASSERT_EQ(images.size(), row.mImages.size());
  for (size_t i = 0; i < images.size(); ++i)
  {
    const kxImageGeometry& geometry = images[i].mGeometry;
    EXPECT_EQ(images[i].mImageIndex, static_cast<int64_t>(i));
    EXPECT_EQ(images[i].mName, row.mImages[i].first);
    EXPECT_EQ(Sizes(images[i]), row.mImages[i].second);
    EXPECT_EQ(images[i].mTypeName, row.mTypeName);
    EXPECT_NEAR(geometry.mVoxelSizeX, row.mVoxelX, 5e-4);
    EXPECT_NEAR(geometry.mVoxelSizeY, row.mVoxelX, 5e-4);
    EXPECT_NEAR(geometry.mVoxelSizeZ, row.mVoxelZ, 5e-4);
    EXPECT_EQ(geometry.mFormat, "Zeiss CZI");
    EXPECT_EQ(geometry.mFiles, std::vector<std::string>{kxCziTestFile::GetSample(row.mFile)});
    EXPECT_TRUE(images[i].mWarnings.empty()) << images[i].mWarnings.front();
  }
}

INSTANTIATE_TEST_SUITE_P(
  Samples, kxCziSampleTest,
  testing::Values(
    cSampleCase{"CellDivision",
                "CellDivision_T3_Z5_CH2_X240_Y170.czi",
                {{"", "240 170 5 2 3"}},
                0.091,
                0.32,
                "UInt16"},
    cSampleCase{"Zstd",
                "CellDivision_T3_Z6_CH1_X300_Y200_DCV_ZSTD.czi",
                {{"", "300 200 6 1 3"}},
                0.091,
                0.32,
                "UInt16"},
    // Three scenes, each its own image over its tiles' bounding box.
    cSampleCase{"ScenesAndMosaics",
                "S3_1Pos_2Mosaic_T2Z3_CH2_sm.czi",
                {{"TR1", "295 122 3 2 2"}, {"P1", "64 64 3 2 2"}, {"TR2", "352 237 3 2 2"}},
                1.6,
                1.0,
                "UInt16"},
    // Two wells 90,000 px apart: two images, no empty canvas between them;
    // the pyramid level is not an image.
    cSampleCase{
      "Wells", "WellD6-7_S2.czi", {{"D6", "544 440 1 1 1"}, {"D7", "544 440 1 1 1"}}, 0.1, 0, "UInt16"},
    // 4 channels of 32 raw phases and 4 of one.
    cSampleCase{
      "AiryscanPhases", "LSM880_AiryScan.czi", {{"", "38 36 1 132 1"}}, 0.0353, 0.159, "UInt16"},
    // No Distance elements: the scaling is unknown, not 1.
    cSampleCase{"Unscaled", "DAPI_GFP.czi", {{"", "640 640 1 2 1"}}, 0, 0, "UInt8"}),
  kxTestRowName());

TEST(kxCziFormatTest, KeepsChannelNamesColoursAndTimeStep)
{
  if (!kxCziTestFile::HasSample("CellDivision_T3_Z5_CH2_X240_Y170.czi"))
    GTEST_SKIP();
  const kxImageGeometry geometry =
    kxCziFormat::Describe(kxCziTestFile::GetSample("CellDivision_T3_Z5_CH2_X240_Y170.czi"))
      .at(0)
      .mGeometry;
  ASSERT_EQ(geometry.mChannels.size(), 2u);
  EXPECT_EQ(geometry.mChannels[0].mName, "LED555");
  EXPECT_EQ(geometry.mChannels[0].mColor, "#FF7E00");
  EXPECT_EQ(geometry.mChannels[1].mName, "LED470");
  EXPECT_EQ(geometry.mChannels[1].mColor, "#00FF33");
  // The time stamps 360.42, 420.40, 480.41 s.
  EXPECT_NEAR(geometry.mTimeIncrementSeconds, 59.995, 1e-3);
}

TEST(kxCziFormatTest, OrdersRawPhasesChannelMajor)
{
  if (!kxCziTestFile::HasSample("LSM880_AiryScan.czi"))
    GTEST_SKIP();
  const kxImageGeometry geometry =
    kxCziFormat::Describe(kxCziTestFile::GetSample("LSM880_AiryScan.czi")).at(0).mGeometry;
  ASSERT_EQ(geometry.mChannels.size(), 132u);
  EXPECT_EQ(geometry.mChannels[0].mName, "ChA-T1 H0");
  EXPECT_EQ(geometry.mChannels[31].mName, "ChA-T1 H31");
  EXPECT_EQ(geometry.mChannels[32].mName, "ChA-T2 H0");
  EXPECT_EQ(geometry.mChannels[32].mColor, "#FFA300");
  // Channels 4..7 hold one phase each and keep their own names.
  EXPECT_EQ(geometry.mChannels[128].mName, "ChA-T1#");
}

TEST(kxCziFormatTest, TakesTheMeasuredTimeIncrementFirst)
{
  if (!kxCziTestFile::HasSample("S3_1Pos_2Mosaic_T2Z3_CH2_sm.czi"))
    GTEST_SKIP();
  const auto images = kxCziFormat::Describe(kxCziTestFile::GetSample("S3_1Pos_2Mosaic_T2Z3_CH2_sm.czi"));
  EXPECT_DOUBLE_EQ(images.at(0).mGeometry.mTimeIncrementSeconds, 33.412);
  EXPECT_EQ(images.at(0).mGeometry.mChannels.at(1).mColor, "#00FF5B");
}

// A synthetic file of two scenes, the second of `compression`.
std::string TwoScenes(int32_t compression, int32_t pixelType)
{
  kxCziTestFile file;
  file.mXml = "<ImageDocument><Metadata><Information><Image><Dimensions><S><Scenes>"
              "<Scene Index=\"1\" Name=\"B2\"/></Scenes></S></Dimensions></Image></Information>"
              "</Metadata></ImageDocument>";
  file.mSubblocks.push_back(kxCziTestFile::MakeSubblock(0, 0, 2, 2, std::string(8, '\1')));
  file.mSubblocks.push_back(kxCziTestFile::MakeSubblock(10, 0, 2, 2, std::string(8, '\2'), pixelType));
  file.mSubblocks.back().mDimensions["S"] = {1, 1, 1};
  file.mSubblocks.back().mCompression = compression;
  return file.Write();
}

struct cRefusalCase
{
  const char* mName;
  int32_t mCompression;
  int32_t mPixelType;
  const char* mReason;
};

using kxCziRefusalTest = testing::TestWithParam<cRefusalCase>;

// The refused scene keeps its place as an image that will not be converted,
// saying why; the readable one carries no word of it, neither described nor
// converted.
TEST_P(kxCziRefusalTest, KeepsTheRefusedSceneInItsPlaceNamingTheReason)
{
  const std::string path = kxTestSandbox::MakeFolder("refusal") + "two.czi";
  kxCziTestFile::Save(path, TwoScenes(GetParam().mCompression, GetParam().mPixelType));
  const std::vector<kxImageDescription> images = kxCziFormat::Describe(path);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].mName, "S0");
  EXPECT_EQ(images[0].mWarnings, std::vector<std::string>{});
  EXPECT_EQ(images[1].mName, "B2");
  EXPECT_EQ(images[1].mImageIndex, 1);
  const std::string reason = std::string("image B2 ") + GetParam().mReason;
  EXPECT_EQ(images[1].mWarnings,
            std::vector<std::string>{kxConverterProtocol::FormatUnreadableImageText(reason)});
  EXPECT_TRUE(kxConverterProtocol::IsLostImageText(images[1].mWarnings[0]));
  EXPECT_EQ(kxCziTestFile::GetError([&] { kxCziFormat::Open(path, 1, nullptr); }), path + ": " + reason);
  std::vector<std::string> warned;
  kxCziFormat::Open(path, 0, [&warned](const std::string& text) { warned.push_back(text); });
  EXPECT_EQ(warned, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
  Kinds, kxCziRefusalTest,
  testing::Values(cRefusalCase{"JpegXr", 4, 1, "is JPEG-XR compressed, which is not read"},
                  cRefusalCase{"Jpeg", 1, 1, "is JPEG compressed, which is not read"},
                  cRefusalCase{"Lzw", 2, 1, "is LZW compressed, which is not read"},
                  cRefusalCase{"UnknownNumber", 3, 1,
                               "is compressed by unknown method 3, which is not read"},
                  cRefusalCase{"Bgra", 0, 9, "has pixels of type Bgra32, which is not read"}),
  kxTestRowName());

// The metadata goes through the readers' hardened XML entry: a document type
// is refused, never expanded, and the image is described without it.
TEST(kxCziFormatTest, RefusesMetadataWithADocumentType)
{
  kxCziTestFile file;
  file.mXml = "<!DOCTYPE ImageDocument [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
              "<ImageDocument><Metadata>&b;</Metadata></ImageDocument>";
  file.mSubblocks.push_back(kxCziTestFile::MakeSubblock(0, 0, 2, 2, std::string(8, '\1')));
  const std::string path = kxTestSandbox::MakeFolder("doctype") + "one.czi";
  kxCziTestFile::Save(path, file.Write());
  const std::vector<kxImageDescription> images = kxCziFormat::Describe(path);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].mWarnings,
            std::vector<std::string>{"metadata unreadable, voxel sizes, channel names and "
                                     "colours lost: the metadata XML declares a document "
                                     "type (line 1)"});
}

TEST(kxCziFormatTest, FailsWhenNoImageIsReadable)
{
  kxCziTestFile file;
  file.mSubblocks.push_back(kxCziTestFile::MakeSubblock(0, 0, 2, 2, "xx"));
  file.mSubblocks.back().mCompression = 4;
  const std::string path = kxTestSandbox::MakeFolder("jpegxr") + "one.czi";
  kxCziTestFile::Save(path, file.Write());
  EXPECT_EQ(kxCziTestFile::GetError([&] { kxCziFormat::Describe(path); }),
            path + ": the image is JPEG-XR compressed, which is not read");
}

// Z indices far apart in a file of two subblocks are damage, not a stack of
// empty planes to allocate and write.
TEST(kxCziFormatTest, RefusesPlaneIndicesFarBeyondItsSubblocks)
{
  kxCziTestFile file;
  file.mSubblocks.push_back(kxCziTestFile::MakeSubblock(0, 0, 2, 2, std::string(8, '\1')));
  file.mSubblocks.push_back(file.mSubblocks.back());
  file.mSubblocks.back().mDimensions["Z"] = {2000000000, 1, 1};
  const std::string path = kxTestSandbox::MakeFolder("planes") + "planes.czi";
  kxCziTestFile::Save(path, file.Write());
  EXPECT_EQ(kxCziTestFile::GetError([&] { kxCziFormat::Describe(path); }),
            path + ": the image is damaged: its subblocks claim 2000000001 Z and 1 T positions");
}

// A copy of sample `name` in a new sandbox folder with bit `bit` of each
// byte `at` flipped; returns its path.
std::string SaveFlipped(const std::string& name, const std::vector<std::pair<uint64_t, int>>& flips)
{
  std::string bytes = kxReadWholeTestFile(kxCziTestFile::GetSample(name));
  for (const auto& [at, bit] : flips)
    bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
  const std::string path = kxTestSandbox::MakeFolder("flipped") + name;
  kxCziTestFile::Save(path, bytes);
  return path;
}

struct cMendCase
{
  const char* mName;
  const char* mSample;
  // Bytes and bits flipped.
  std::vector<std::pair<uint64_t, int>> mFlips;
  // Per image; the first warns.
  std::vector<std::string> mSizes;
  const char* mWarning;
};

using kxCziMendTest = testing::TestWithParam<cMendCase>;

// One flipped bit in a directory entry's X or Y start or size moves, grows
// or empties a subblock: its own header holds the entry's second copy, which
// the image's size in the metadata and the other subblocks bear out. Every
// image is described at the sample's size, the first names the mended
// subblock, and it converts to the sample's pixels.
TEST_P(kxCziMendTest, PlacesTheSubblockAsItsHeaderSays)
{
  const cMendCase& row = GetParam();
  if (!kxCziTestFile::HasSample(row.mSample))
    GTEST_SKIP();
  const std::string flipped = SaveFlipped(row.mSample, row.mFlips);
  const std::vector<kxImageDescription> images = kxCziFormat::Describe(flipped);
  ASSERT_EQ(images.size(), row.mSizes.size());
  for (size_t i = 0; i < images.size(); ++i)
  {
    EXPECT_EQ(Sizes(images[i]), row.mSizes[i]);
    EXPECT_EQ(images[i].mWarnings,
              i == 0 ? std::vector<std::string>{row.mWarning} : std::vector<std::string>{});
  }

  const std::string folder = kxTestSandbox::MakeFolder("mended");
  std::vector<kxVxfTestLevel> levels;
  for (const std::string& input : {kxCziTestFile::GetSample(row.mSample), flipped})
  {
    const std::string output = folder + std::to_string(levels.size()) + ".vxf";
    const kxConverterRun run = kxConverterRun::Run({"--convert", "-i", input, "-o", output}, 120);
    ASSERT_EQ(run.mExitCode, 0) << run.mOutput << run.mError;
    EXPECT_EQ(run.mOutput.find(std::string("warning ") + row.mWarning + "\n") != std::string::npos,
              input == flipped)
      << run.mOutput;
    levels.push_back(kxReadVxfTestLevel(output, 0));
  }
  EXPECT_EQ(levels[1].mShape, levels[0].mShape);
  EXPECT_TRUE(levels[1].mValues == levels[0].mValues);
}

// DAPI_GFP: subblock 2's directory entry at byte 816, its X start at 852 and
// Y start at 872. LSM880_AiryScan: X start of subblock 82 at 17912, Y starts
// of subblocks 116 and 33 at 25140 and 0x1d78; subblock 1's header copy of
// its X start at 87188. WellD6-7_S2: X size of subblock 3, scene D6's only
// full-resolution subblock, at 968. CellDivision_T3_Z5: X size of subblock
// 1 at 744.
INSTANTIATE_TEST_SUITE_P(
  Flips, kxCziMendTest,
  testing::Values(
    cMendCase{"XStartOfTwoEqualSubblocks",
              "DAPI_GFP.czi",
              {{854, 2}},
              {"640 640 1 2 1"},
              "a tile's recorded position was damaged and is restored from the file's "
              "second record: subblock 2 lies at x 0, y 0, 640 x 640 as its own header says and its "
              "tile's other subblocks bear out, not at x 262144, y 0, 640 x 640"},
    cMendCase{"YStartOfTwoEqualSubblocks",
              "DAPI_GFP.czi",
              {{875, 0}},
              {"640 640 1 2 1"},
              "a tile's recorded position was damaged and is restored from the file's "
              "second record: subblock 2 lies at x 0, y 0, 640 x 640 as its own header says and its "
              "tile's other subblocks bear out, not at x 0, y 16777216, 640 x 640"},
    // Subblock 1's header is damaged too: its directory entry, which the
    // other subblocks bear out, stays.
    cMendCase{"DirectoryAndAnotherHeader",
              "LSM880_AiryScan.czi",
              {{0x1d7a, 4}, {87190, 4}},
              {"38 36 1 132 1"},
              "a tile's recorded position was damaged and is restored from the file's "
              "second record: subblock 33 lies at x 0, y 0, 38 x 36 as its own header says and its "
              "tile's other subblocks bear out, not at x 0, y 1048576, 38 x 36"},
    cMendCase{"XStartGrowingTheImageFourfold",
              "LSM880_AiryScan.czi",
              {{17912, 7}},
              {"38 36 1 132 1"},
              "a tile's recorded position was damaged and is restored from the file's "
              "second record: subblock 82 lies at x 0, y 0, 38 x 36 as its own header says and its "
              "tile's other subblocks bear out, not at x 128, y 0, 38 x 36"},
    cMendCase{"YStartGrowingTheImageEightfold",
              "LSM880_AiryScan.czi",
              {{25141, 0}},
              {"38 36 1 132 1"},
              "a tile's recorded position was damaged and is restored from the file's "
              "second record: subblock 116 lies at x 0, y 0, 38 x 36 as its own header says and its "
              "tile's other subblocks bear out, not at x 0, y 256, 38 x 36"},
    cMendCase{"YStartAMillionRowsDown",
              "LSM880_AiryScan.czi",
              {{0x1d7a, 4}},
              {"38 36 1 132 1"},
              "a tile's recorded position was damaged and is restored from the file's "
              "second record: subblock 33 lies at x 0, y 0, 38 x 36 as its own header says and its "
              "tile's other subblocks bear out, not at x 0, y 1048576, 38 x 36"},
    // 546 x 440 stored 544 x 440 looks like a pyramid level, which would
    // leave the scene without a full-resolution subblock.
    cMendCase{
      "SizeOfAScenesOnlyTile",
      "WellD6-7_S2.czi",
      {{968, 1}},
      {"544 440 1 1 1", "544 440 1 1 1"},
      "a tile's recorded size was damaged and is restored from the file's second record: subblock 3 "
      "lies at x 0, y 0, 544 x 440 as its own header says and its tile's other subblocks bear out, not "
      "at x 0, y 0, 546 x 440 stored 544 x 440"},
    // An index moved off the file's planes, or onto another entry's plane
    // and tile: the rest of the directory bears out the header's.
    cMendCase{
      "ZIndexOfNoPlane",
      "CellDivision_T3_Z5_CH2_X240_Y170.czi",
      {{1084, 4}},
      {"240 170 5 2 3"},
      "a tile's recorded plane was damaged and is restored from the file's second record: subblock 3 "
      "holds Z 3 as its own header says and the directory's other entries bear out, not Z 19"},
    cMendCase{
      "TIndexAMillionOn",
      "CellDivision_T3_Z5_CH2_X240_Y170.czi",
      {{974, 4}},
      {"240 170 5 2 3"},
      "a tile's recorded plane was damaged and is restored from the file's second record: subblock 2 "
      "holds T 1 as its own header says and the directory's other entries bear out, not T 1048577"},
    cMendCase{
      "CIndexOfNoChannel",
      "DAPI_GFP.czi",
      {{781, 3}},
      {"640 640 1 2 1"},
      "a tile's recorded plane was damaged and is restored from the file's second record: subblock 1 "
      "holds C 0 as its own header says and the directory's other entries bear out, not C 2048"},
    // DAPI_GFP's second entry (at 816): its pixel type, its compression.
    cMendCase{"PixelTypeOfAChannel",
              "DAPI_GFP.czi",
              {{816 + 2, 0}},
              {"640 640 1 2 1"},
              "a tile's recorded pixel type was damaged and is restored from the file's second record: "
              "subblock 2 is Gray8 as its own header says and the directory's other entries bear out, "
              "not Gray16"},
    cMendCase{"CompressionOfAChannel",
              "DAPI_GFP.czi",
              {{816 + 18, 2}},
              {"640 640 1 2 1"},
              "a tile's recorded compression was damaged and is restored from the file's second record: "
              "subblock 2 is uncompressed as its own header says and the directory's other entries bear "
              "out, not JPEG-XR compressed"},
    cMendCase{
      "ZIndexOfAnotherSubblock",
      "S3_1Pos_2Mosaic_T2Z3_CH2_sm.czi",
      {{2700, 1}},
      {"295 122 3 2 2", "64 64 3 2 2", "352 237 3 2 2"},
      "a tile's recorded plane was damaged and is restored from the file's second record: subblock 11 "
      "holds Z 2 as its own header says and the directory's other entries bear out, not Z 0"},
    // A mosaic's tile that looks like a pyramid level would leave its plane
    // without it.
    cMendCase{
      "SizesOfAMosaicTile",
      "S3_1Pos_2Mosaic_T2Z3_CH2_sm.czi",
      {{1896, 7}, {1916, 7}},
      {"295 122 3 2 2", "64 64 3 2 2", "352 237 3 2 2"},
      "a tile's recorded size was damaged and is restored from the file's second record: subblock 7 lies "
      "at x 203, y 0, 64 x 64 as its own header says and the directory's other entries bear out, not at "
      "x 203, y 0, 192 x 192 stored 64 x 64"},
    // Moved less than a tile's side below the scene: the canvas keeps its
    // size.
    cMendCase{
      "YStartGrowingTheCanvas",
      "S3_1Pos_2Mosaic_T2Z3_CH2_sm.czi",
      {{10360, 6}},
      {"295 122 3 2 2", "64 64 3 2 2", "352 237 3 2 2"},
      "a tile's recorded position was damaged and is restored from the file's second record: subblock 51 "
      "lies at x 203, y 58, 64 x 64 as its own header says and its tile's other subblocks bear out, not "
      "at x 203, y 122, 64 x 64"},
    // A negative size.
    cMendCase{
      "SignOfASize",
      "CellDivision_T3_Z5_CH2_X240_Y170.czi",
      {{747, 7}},
      {"240 170 5 2 3"},
      "a tile's recorded size was damaged and is restored from the file's second record: subblock 1 "
      "lies at x 0, y 0, 240 x 170 as its own header says and the directory's other entries bear out, "
      "not at x 0, y 0, 0 x 170 stored 240 x "
      "170"}),
  kxTestRowName());

// Flips of the X and Y start, size and stored size of the directory entries
// at `entries`, whose X dimension entry is 32 bytes in and Y 20 bytes later:
// every bit of each field on its own, and each bit of the X and Y sizes
// together (a subblock that then looks like a pyramid level).
std::vector<std::vector<std::pair<uint64_t, int>>> GetPlaceFlips(const std::vector<uint64_t>& entries)
{
  std::vector<std::vector<std::pair<uint64_t, int>>> flips;
  for (uint64_t entry : entries)
  {
    const uint64_t x = entry + 32;
    const uint64_t y = x + 20;
    for (uint64_t dimension : {x, y})
      for (uint64_t field : {4, 8, 16})
        for (uint64_t at = dimension + field; at < dimension + field + 4; ++at)
          for (int bit = 0; bit < 8; ++bit)
            flips.push_back({{at, bit}});
    for (uint64_t at = 8; at < 12; ++at)
      for (int bit = 0; bit < 8; ++bit)
        flips.push_back({{x + at, bit}, {y + at, bit}});
  }
  return flips;
}

struct cSweepCase
{
  const char* mName;
  const char* mSample;
  std::vector<uint64_t> mEntries;
};

using kxCziSweepTest = testing::TestWithParam<cSweepCase>;

// Every flip of a place or size is mended, or harmless: each image keeps the
// sample's size and channels, and none is lost.
TEST_P(kxCziSweepTest, EveryFlippedPlaceOrSizeKeepsEveryImage)
{
  const cSweepCase& row = GetParam();
  if (!kxCziTestFile::HasSample(row.mSample))
    GTEST_SKIP();
  const std::vector<kxImageDescription> expected =
    kxCziFormat::Describe(kxCziTestFile::GetSample(row.mSample));
  const std::string sample = kxReadWholeTestFile(kxCziTestFile::GetSample(row.mSample));
  const std::string path = kxTestSandbox::MakeFolder("sweep") + row.mSample;
  for (const auto& flips : GetPlaceFlips(row.mEntries))
  {
    std::string bytes = sample;
    for (const auto& [at, bit] : flips)
      bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
    kxCziTestFile::Save(path, bytes);
    const std::vector<kxImageDescription> images = kxCziFormat::Describe(path);
    ASSERT_EQ(images.size(), expected.size()) << testing::PrintToString(flips);
    for (size_t i = 0; i < images.size(); ++i)
    {
      EXPECT_EQ(images[i].mName, expected[i].mName) << testing::PrintToString(flips);
      EXPECT_EQ(Sizes(images[i]), Sizes(expected[i])) << testing::PrintToString(flips);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
  Samples, kxCziSweepTest,
  testing::Values(cSweepCase{"TwoChannelsAtOnePlace", "DAPI_GFP.czi", {704, 816}},
                  // Two scenes, each a pyramid level and a full-resolution tile:
                  // a row a scene, so that each row runs in time under the
                  // sanitizers.
                  cSweepCase{"FirstOfTwoScenesWithPyramids", "WellD6-7_S2.czi", {704, 816}},
                  cSweepCase{"SecondOfTwoScenesWithPyramids", "WellD6-7_S2.czi", {928, 1060}}),
  kxTestRowName());

// A scene of nothing but subblocks stored smaller than their size (a
// pyramid level whose full-resolution tiles the directory lost) keeps its
// place as an image that will not be converted, saying why.
// A directory entry whose file position was damaged leads to no subblock:
// its image is told as incomplete before Start, naming what the conversion
// then fails with, and the file's other images convert.
TEST(kxCziFormatTest, TellsASubblockThatCannotBeFoundBeforeStart)
{
  const std::string name = "S3_1Pos_2Mosaic_T2Z3_CH2_sm.czi";
  if (!kxCziTestFile::HasSample(name))
    GTEST_SKIP();
  // Subblock 7's file position, 717824, at 1862: bit 2 makes it 717828.
  const std::string path = SaveFlipped(name, {{1862, 2}});
  const std::string reason =
    path + " is damaged: a subblock at byte 717828 is not a ZISRAWSUBBLOCK segment";
  const std::vector<kxImageDescription> images = kxCziFormat::Describe(path);
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[0].mWarnings, std::vector<std::string>{kxConverterProtocol::FormatIncompleteImageText(
                                   "1 of 120 subblocks of \"TR1\" cannot be read (" + reason + ")")});
  EXPECT_TRUE(images[1].mWarnings.empty());
  EXPECT_EQ(kxCziTestFile::GetError([&] { kxCziFormat::Open(path, 0, nullptr); }), reason);
  EXPECT_EQ(kxCziTestFile::GetError([&] { kxCziFormat::Open(path, 1, nullptr); }), "");
}

TEST(kxCziFormatTest, NamesASceneWithoutAFullResolutionTile)
{
  kxCziTestFile file;
  file.mXml = "<ImageDocument><Metadata><Information><Image><Dimensions><S><Scenes>"
              "<Scene Index=\"0\" Name=\"A1\"/><Scene Index=\"1\" Name=\"B2\"/></Scenes></S></Dimensions>"
              "</Image></Information></Metadata></ImageDocument>";
  file.mSubblocks.push_back(kxCziTestFile::MakeSubblock(0, 0, 2, 2, std::string(8, '\1')));
  file.mSubblocks.push_back(kxCziTestFile::MakeSubblock(10, 0, 2, 2, std::string(2, '\2')));
  file.mSubblocks.back().mDimensions["S"] = {1, 1, 1};
  file.mSubblocks.back().mDimensions["X"] = {10, 4, 2};
  file.mSubblocks.back().mDimensions["Y"] = {0, 4, 2};
  file.mSubblocks.push_back(kxCziTestFile::MakeSubblock(0, 0, 2, 2, std::string(8, '\3')));
  file.mSubblocks.back().mDimensions["S"] = {2, 1, 1};
  const std::string path = kxTestSandbox::MakeFolder("lost") + "three.czi";
  kxCziTestFile::Save(path, file.Write());
  const std::vector<kxImageDescription> images = kxCziFormat::Describe(path);
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[1].mName, "B2");
  EXPECT_EQ(images[1].mWarnings,
            std::vector<std::string>{kxConverterProtocol::FormatUnreadableImageText(
              "image B2 has lost its full-resolution tiles: the directory records its only subblock "
              "(subblock 2) as a reduced pyramid level or of an empty size, which its own header does "
              "not mend")});
  EXPECT_EQ(images[2].mName, "S2");
  EXPECT_EQ(images[2].mWarnings, std::vector<std::string>{});
  EXPECT_NE(kxCziTestFile::GetError([&] { kxCziFormat::Open(path, 1, nullptr); }), "");
}

// A subblock whose size both copies give damaged alike, stored at no
// pyramid step of it, is left out with a warning that the image lacks it.
TEST(kxCziFormatTest, NamesATileBothOfWhoseRecordsAreDamaged)
{
  kxCziTestFile file;
  file.mXml = "<ImageDocument><Metadata></Metadata></ImageDocument>";
  file.mSubblocks.push_back(kxCziTestFile::MakeSubblock(0, 0, 2, 2, std::string(8, '\1')));
  file.mSubblocks.push_back(file.mSubblocks.back());
  file.mSubblocks.back().mDimensions["C"] = {1, 1, 1};
  file.mSubblocks.back().mDimensions["X"] = {0, 5, 2};
  const std::string path = kxTestSandbox::MakeFolder("lost") + "two.czi";
  kxCziTestFile::Save(path, file.Write());
  const std::vector<kxImageDescription> images = kxCziFormat::Describe(path);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(Sizes(images[0]), "2 2 1 1 1");
  EXPECT_EQ(
    images[0].mWarnings,
    std::vector<std::string>{kxConverterProtocol::FormatTilesLostText(
      "the image lacks 1 tile, its recorded size damaged in both of the file's records (subblock 2: "
      "x 0, y 0, 5 x 2 stored 2 x 2)")});
}

// Both copies of a channel's tile moved alike: the two channels of one place
// are set apart, which the tiles' spread tells.
TEST(kxCziFormatTest, WarnsOfAChannelsTileSetApartInBothCopies)
{
  if (!kxCziTestFile::HasSample("DAPI_GFP.czi"))
    GTEST_SKIP();
  // Bit 10 of subblock 2's X start, in the directory and in its header.
  const std::vector<kxImageDescription> images =
    kxCziFormat::Describe(SaveFlipped("DAPI_GFP.czi", {{853, 2}, {416757, 2}}));
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(Sizes(images[0]), "1664 640 1 2 1");
  EXPECT_EQ(images[0].mWarnings, std::vector<std::string>{
                                   "tiles far apart: the image spans 2.6 times the area its tiles cover, "
                                   "mostly empty; the tile farthest from the others lies at x 1024, y 0 "
                                   "(subblock 2)"});
}

struct cLayoutCase
{
  const char* mName;
  // Fields of tiles of `mSide` pixels: columns, rows, and where they start.
  struct cField
  {
    int32_t mColumns, mRows, mX, mY;
  };
  std::vector<cField> mFields;
  int32_t mSide;
  // The image size the metadata declares.
  const char* mDeclared;
  const char* mSizes;
  const char* mWarning;
};

using kxCziLayoutTest = testing::TestWithParam<cLayoutCase>;

// Tiles far apart on purpose, their headers agreeing with the directory, are
// described whole, whatever the metadata declares, with the spread's
// warning.
TEST_P(kxCziLayoutTest, KeepsEveryTile)
{
  const cLayoutCase& row = GetParam();
  kxCziTestFile file;
  const std::string declared = row.mDeclared;
  file.mXml = "<ImageDocument><Metadata><Information><Image><SizeX>" +
              declared.substr(0, declared.find(' ')) + "</SizeX><SizeY>" +
              declared.substr(declared.find(' ') + 1) +
              "</SizeY></Image></Information></Metadata></ImageDocument>";
  for (const cLayoutCase::cField& field : row.mFields)
    for (int32_t y = 0; y < field.mRows; ++y)
      for (int32_t x = 0; x < field.mColumns; ++x)
        file.mSubblocks.push_back(kxCziTestFile::MakeSubblock(
          field.mX + x * row.mSide, field.mY + y * row.mSide, row.mSide, row.mSide,
          std::string(static_cast<size_t>(row.mSide) * row.mSide, '\1'), 0));
  const std::string path = kxTestSandbox::MakeFolder("layout") + "layout.czi";
  kxCziTestFile::Save(path, file.Write());
  const std::vector<kxImageDescription> images = kxCziFormat::Describe(path);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(Sizes(images[0]), row.mSizes);
  EXPECT_EQ(images[0].mWarnings, std::vector<std::string>{row.mWarning});
}

const char* const kFieldsWarning = "tiles far apart: the image spans 281 times the area its tiles cover, "
                                   "mostly empty; the tile farthest from the others "
                                   "lies at x 90064, y 0 (subblock 18)";

INSTANTIATE_TEST_SUITE_P(Layouts, kxCziLayoutTest,
                         testing::Values(cLayoutCase{"TwoFieldsFarApart",
                                                     {{4, 4, 0, 0}, {2, 2, 90000, 0}},
                                                     64,
                                                     "90128 256",
                                                     "90128 256 1 1 1",
                                                     kFieldsWarning},
                                         // The warning names the place on the image, not the stage's.
                                         cLayoutCase{"TwoFieldsLeftOfTheStageOrigin",
                                                     {{4, 4, -50000, -300}, {2, 2, 40000, -300}},
                                                     64,
                                                     "90128 256",
                                                     "90128 256 1 1 1",
                                                     kFieldsWarning},
                                         cLayoutCase{"TwoFieldsBeyondTheDeclaredSize",
                                                     {{4, 4, 0, 0}, {2, 2, 90000, 0}},
                                                     64,
                                                     "256 256",
                                                     "90128 256 1 1 1",
                                                     kFieldsWarning},
                                         cLayoutCase{
                                           "TwoRowsOfTiles",
                                           {{20, 1, 0, 0}, {4, 1, 0, 10000}},
                                           512,
                                           "10240 10512",
                                           "10240 10512 1 1 1",
                                           "tiles far apart: the image spans 17 times the area its tiles "
                                           "cover, mostly empty; the tile farthest from the others "
                                           "lies at x 0, y 10000 (subblock 21)"}),
                         kxTestRowName());

struct cCziDamageCase
{
  const char* mName;
  // Keeps the first `mCut` bytes (0: all), then writes mBytes at mAt.
  uint64_t mCut;
  uint64_t mAt;
  std::string mBytes;
  // Empty: described with mWarning.
  const char* mError;
  const char* mWarning;
};

using kxCziDamageTest = testing::TestWithParam<cCziDamageCase>;

// CellDivision_T3_Z5: directory at 544 (4688 bytes), metadata at 6080,
// attachments at 5280, time stamps at 3008576.
TEST_P(kxCziDamageTest, EndsWithAClearErrorOrWarning)
{
  const std::string name = "CellDivision_T3_Z5_CH2_X240_Y170.czi";
  if (!kxCziTestFile::HasSample(name))
    GTEST_SKIP();
  const cCziDamageCase& row = GetParam();
  const std::string path = kxCziTestFile::SaveDamaged(name, row.mCut, row.mAt, row.mBytes);
  if (*row.mError)
  {
    const std::string error = kxCziTestFile::GetError([&] { kxCziFormat::Describe(path); });
    EXPECT_NE(error.find(row.mError), std::string::npos) << error;
    return;
  }
  const std::vector<kxImageDescription> images = kxCziFormat::Describe(path);
  ASSERT_EQ(images.size(), 1u);
  const std::vector<std::string>& warnings = images[0].mWarnings;
  EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                          [&](const std::string& text) { return text.find(row.mWarning) == 0; }),
            1)
    << testing::PrintToString(warnings);
}

INSTANTIATE_TEST_SUITE_P(
  Damages, kxCziDamageTest,
  testing::Values(
    cCziDamageCase{"CutInDirectory", 3000, 0, "", "is cut short: the subblock directory", ""},
    cCziDamageCase{"DirectoryClaimsTooMany", 0, 544 + 32, std::string("\xff\xff\xff\x0f", 4),
                   "the subblock directory claims 268435455 entries", ""},
    cCziDamageCase{"EntryWithoutSchema", 0, 544 + 32 + 128, "XX",
                   "subblock directory entry 0 is not a DV entry", ""},
    cCziDamageCase{"DirectoryOutsideFile", 0, 32 + 52, std::string("\0\0\0\0\0\1\0\0", 8),
                   "places the subblock directory at byte", ""},
    cCziDamageCase{"NotCzi", 0, 0, "ZISRAWFILX", "is not a ZISRAWFILE segment", ""},
    cCziDamageCase{"MetadataBroken", 0, 6080 + 32 + 256, "<<", "", "metadata unreadable, voxel sizes"},
    cCziDamageCase{"CutBeforeTimeStamps", 3008000, 0, "", "", "time stamps unreadable"},
    // A subblock past the end is found while describing, one cut inside its
    // data too.
    cCziDamageCase{"CutThroughTheSubblocks", 2000000, 0, "", "",
                   "image incomplete: the file is cut short: 13 of 30 subblocks are not in it"},
    cCziDamageCase{"CutInTheLastSubblock", 3000000, 0, "", "",
                   "image incomplete: the file is cut short: 1 of 30 subblocks are not in it"},
    // The last subblock's file position one byte on (entry 29 at 5112): the
    // file is whole, the record damaged.
    cCziDamageCase{"FilePositionOfTheLastSubblock", 0, 5112 + 6, "\xe1", "",
                   "image incomplete: 1 of 30 subblocks cannot be read"}),
  kxTestRowName());

// A scene of a real file that cannot be read changes the converter's answer
// by its warning alone: every image keeps its index, name and sizes.
TEST(kxCziFormatTest, ConverterAnswersARefusedSceneInItsPlace)
{
  const std::string name = "S3_1Pos_2Mosaic_T2Z3_CH2_sm.czi";
  if (!kxCziTestFile::HasSample(name))
    GTEST_SKIP();
  const std::string copy = kxCziTestFile::SaveWithSceneCompression(name, "jpegxr-scene", 1, 4);
  const auto describe = [](const std::string& input) {
    const kxConverterRun run = kxConverterRun::Run({"-d", "-l", "none", "-i", input}, 30);
    EXPECT_EQ(run.mExitCode, 0) << run.mError;
    return run.mOutput;
  };
  std::string expected = describe(kxCziTestFile::GetSample(name));
  for (size_t at = expected.find(kxCziTestFile::GetSample(name)); at != std::string::npos;
       at = expected.find(kxCziTestFile::GetSample(name), at + copy.size()))
    expected.replace(at, kxCziTestFile::GetSample(name).size(), copy);
  const size_t second = expected.find("<Image ", expected.find("<Image ") + 1);
  ASSERT_NE(second, std::string::npos);
  expected.insert(expected.find("</Image>", second),
                  "<Warning text=\"image unreadable: image P1 is JPEG-XR compressed, which is not "
                  "read\"/>\n");
  EXPECT_EQ(describe(copy), expected);
}

// The built converter answers the samples through the format table.
TEST(kxCziFormatTest, ConverterDescribesEverySample)
{
  if (!kxCziTestFile::HasSample("WellD6-7_S2.czi"))
    GTEST_SKIP();
  const kxConverterRun run =
    kxConverterRun::Run({"-d", "-l", "none", "-i", kxCziTestFile::GetSample("WellD6-7_S2.czi")}, 30);
  ASSERT_EQ(run.mExitCode, 0) << run.mError;
  const std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(run.mOutput);
  ASSERT_EQ(documents.size(), 1u);
  ASSERT_EQ(documents[0].mImages.size(), 2u);
  for (int i = 0; i < 2; ++i)
  {
    auto attributes = documents[0].mImages[i].mAttributes;
    EXPECT_EQ(attributes["fileformat"], "Zeiss CZI");
    EXPECT_EQ(attributes["DataSizeV"], "544 440 1 1 1");
    EXPECT_EQ(attributes["ExtentMax"], "54.4 44 0");
    EXPECT_EQ(attributes["dataSetName"], i == 0 ? "D6" : "D7");
  }
}
} // namespace
