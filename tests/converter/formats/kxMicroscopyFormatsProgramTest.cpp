// The built converter over the LSM and OIB samples and an OIF folder made
// from the OIB: one describe call answers all of them as their manifests
// say, and conversions read back with the manifests' pixel values.

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <tiffio.h>

#include "kxAnswerReader.h"
#include "kxConverterRun.h"
#include "kxOifIni.h"
#include "kxOle2File.h"
#include "kxTestSandbox.h"
#include "kxVxfTestReader.h"

namespace
{
// Runs the converter on command lines and checks what it prints or writes against fixed numbers.
// The OIF input is unpacked from the OIB by WriteOif, so both Olympus inputs must give the same
// sizes, voxel size and pixels. Each test calls HaveSamples first and skips without the samples,
// because WriteOif reads its streams straight from the OIB. Each test then works in a sandbox
// folder of its own name.
std::string LsmPath()
{
  return kxTestSandbox::GetTestDataFolder() + "lsm/test.lsm";
}

std::string OibPath()
{
  return kxTestSandbox::GetTestDataFolder() + "oib/test.oib";
}

// The OIB's main stream and plane TIFFs written out as an OIF folder.
std::string WriteOif(const std::string& folder)
{
  kxOle2File file(OibPath());
  // The name is appended without a separator, so `folder` must end in a slash.
  const std::string main = folder + "cell.oif";
  // The folder must exist before the planes are written: an ofstream does not create it and would
  // fail without a word.
  std::filesystem::create_directories(main + ".files");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // converter runs.
  std::ofstream(main, std::ios::binary) << file.Read(*file.FindStream("Stream00013"), 1 << 20);
  // Stream00001 to Stream00003 become s_C001.tif to s_C003.tif. With the main file these are the
  // four dependencies expected of the OIF.
  for (int c = 1; c <= 3; ++c)
    std::ofstream(main + ".files/s_C00" + std::to_string(c) + ".tif", std::ios::binary)
      << file.Read(*file.FindStream("Stream0000" + std::to_string(c)), 1 << 20);
  return main;
}

// Voxel size of `axis` from an answer's extent and sizes.
double Voxel(const kxAnswerReader::cImage& image, int axis)
{
  std::istringstream extents(image.mAttributes.at("ExtentMax"));
  std::istringstream sizes(image.mAttributes.at("DataSizeV"));
  double extent[3];
  double size[3];
  extents >> extent[0] >> extent[1] >> extent[2];
  sizes >> size[0] >> size[1] >> size[2];
  // A 256 pixel axis of 0.177 µm voxels has an extent of 45.312. An unknown size has extent 0 and
  // so gives 0. Only the first three sizes, X Y Z, are read; `axis` must be 0 to 2.
  return extent[axis] / size[axis];
}

// Both files are required by every test, so a missing OIB skips the LSM test too.
bool HaveSamples()
{
  return access(LsmPath().c_str(), R_OK) == 0 && access(OibPath().c_str(), R_OK) == 0;
}
} // namespace

TEST(kxMicroscopyFormatsProgramTest, DescribesEverySampleAsItsManifestSays)
{
  if (!HaveSamples())
    GTEST_SKIP() << "no test data at " << kxTestSandbox::GetTestDataFolder();
  const std::string oif = WriteOif(kxTestSandbox::MakeFolder("describe"));
  // The answers are compared by index below, so they must come in the order of these inputs.
  kxConverterRun run = kxConverterRun::Run({"-d", "-l", "none", "-i", LsmPath(), OibPath(), oif});
  ASSERT_EQ(run.mExitCode, 0) << run.mError;
  std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(run.mOutput);
  ASSERT_EQ(documents.size(), 3u) << run.mOutput;
  struct cExpected
  {
    const char* mFormat;
    const char* mSizes;
    double mVoxelXY;
    size_t mDependencies;
  } expected[] = {{"Zeiss LSM", "512 512 1 1 1", 0.6919, 1},
                  {"Olympus OIB", "256 256 1 3 1", 0.1770, 1},
                  {"Olympus OIF", "256 256 1 3 1", 0.1770, 4}};
  for (size_t i = 0; i < 3; ++i)
  {
    ASSERT_EQ(documents[i].mImages.size(), 1u) << run.mOutput;
    const kxAnswerReader::cImage& image = documents[i].mImages[0];
    EXPECT_EQ(image.mAttributes.at("fileformat"), expected[i].mFormat);
    EXPECT_EQ(image.mAttributes.at("DataSizeV"), expected[i].mSizes);
    EXPECT_NEAR(Voxel(image, 0), expected[i].mVoxelXY, 1e-4);
    EXPECT_NEAR(Voxel(image, 1), expected[i].mVoxelXY, 1e-4);
    // A single plane has no Z step: extent 0 over size 1.
    EXPECT_EQ(Voxel(image, 2), 0);
    EXPECT_EQ(image.mDependencies.size(), expected[i].mDependencies);
  }
}

TEST(kxMicroscopyFormatsProgramTest, ConvertsOibWithItsPixelsAndChannels)
{
  if (!HaveSamples())
    GTEST_SKIP() << "no test data at " << kxTestSandbox::GetTestDataFolder();
  const std::string folder = kxTestSandbox::MakeFolder("convert-oib");
  for (const std::string& input : {OibPath(), WriteOif(folder)})
  {
    kxConverterRun run = kxConverterRun::Run({"--convert", "-i", input, "-o", folder + "out.vxf"});
    ASSERT_EQ(run.mExitCode, 0) << run.mOutput << run.mError;
    kxVxfTestLevel level = kxReadVxfTestLevel(folder + "out.vxf", 0);
    // The file's order is T C Z Y X, the reverse of DataSizeV.
    EXPECT_EQ(level.mShape, (std::array<hsize_t, 5>{1, 3, 1, 256, 256}));
    // One position, y 95 and x 216, differs in all three channels, so swapped channels would fail.
    EXPECT_EQ(level.At(0, 0, 0, 95, 216), 820);
    EXPECT_EQ(level.At(0, 1, 0, 95, 216), 50);
    EXPECT_EQ(level.At(0, 2, 0, 95, 216), 436);
    // Index 2 is X. The 45.135 µm lie between the centres of 256 pixels, hence 255 steps of 0.177;
    // dividing by 256 would give 0.1763 and fail.
    EXPECT_NEAR(level.mVoxelSize[2], 45.135 / 255, 1e-6);
    const boost::json::object metadata =
      boost::json::parse(kxReadVxfTestMetadata(folder + "out.vxf")).as_object();
    // The third channel's dye is "None": it is named after the channel.
    const boost::json::array& channels = metadata.at("channels").as_array();
    ASSERT_EQ(channels.size(), 3u);
    EXPECT_EQ(channels[0].at("name"), "CH1");
    EXPECT_EQ(channels[1].at("name"), "Alexa Fluor 546");
    EXPECT_EQ(channels[2].at("name"), "TD1");
    // Without this, a second run that wrote nothing could pass on the first run's file.
    std::filesystem::remove(folder + "out.vxf");
  }
}

TEST(kxMicroscopyFormatsProgramTest, ConvertsLsmWithItsCalibrationAndChannel)
{
  if (!HaveSamples())
    GTEST_SKIP() << "no test data at " << kxTestSandbox::GetTestDataFolder();
  const std::string folder = kxTestSandbox::MakeFolder("convert-lsm");
  kxConverterRun run = kxConverterRun::Run({"--convert", "-i", LsmPath(), "-o", folder + "out.vxf"});
  ASSERT_EQ(run.mExitCode, 0) << run.mOutput << run.mError;
  EXPECT_NE(run.mOutput.find("warning voxel size unknown on Z"), std::string::npos) << run.mOutput;
  kxVxfTestLevel level = kxReadVxfTestLevel(folder + "out.vxf", 0);
  EXPECT_EQ(level.mShape, (std::array<hsize_t, 5>{1, 1, 1, 512, 512}));
  EXPECT_NEAR(level.mVoxelSize[2], 0.6919, 1e-4);
  // Page 0 read by libtiff alone.
  TIFF* tiff = TIFFOpen(LsmPath().c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  // TIFFReadScanline fills a whole row without knowing the buffer's size: 512 samples of 2 bytes.
  std::vector<uint16_t> row(512);
  for (uint32_t y : {0u, 255u, 511u})
  {
    ASSERT_EQ(TIFFReadScanline(tiff, row.data(), y, 0), 1);
    // Steps of 73 end at 7 * 73 = 511, so both edge columns are compared.
    for (uint32_t x = 0; x < 512; x += 73)
      ASSERT_EQ(level.At(0, 0, 0, y, x), row[x]) << x << ", " << y;
  }
  TIFFClose(tiff);
  const boost::json::object metadata =
    boost::json::parse(kxReadVxfTestMetadata(folder + "out.vxf")).as_object();
  // The whole array is compared, so an extra channel or key fails as well.
  EXPECT_EQ(metadata.at("channels"), boost::json::parse(R"([{"name":"ChS1","color":"#FF0000"}])"));
}
