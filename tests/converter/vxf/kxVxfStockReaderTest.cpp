/*
 * Writes small synthetic files with kxVxfWriter and reads them back with h5dump in a process of
 * its own, so that the format is judged by HDF5's tool and not by the project's reader.
 * WriteSmallFile makes the input, Dump runs the tool, and ExpectedValues gives the text that the
 * tool should print for four voxels. The plug-in folder handed to Dump decides which extra filters
 * the tool can load.
 */
#include <gtest/gtest.h>

#include "kxProcessRunner.h"
#include "kxSyntheticImageSource.h"
#include "kxTestSandbox.h"
#include "kxVxfWriter.h"

namespace
{
std::string WriteSmallFile(const std::string& path, int32_t code)
{
  // Wider than a chunk's 256 columns, so the columns 296 to 299 that the tests read lie in the cut
  // chunk at the edge.
  kxImageGeometry geometry = kxMakeSyntheticGeometry(300, 40, 3, 2, 1, kxElementType::UInt16);
  geometry.mVoxelSizeX = geometry.mVoxelSizeY = 0.25;
  kxSyntheticImageSource source(geometry);
  kxVxfWriter::cSettings settings;
  settings.mCompression = code;
  settings.mThreads = 2;
  kxVxfWriter writer(path, geometry, settings);
  writer.Write(source, [](const kxVxfWriter::cProgress&) {});
  return path;
}

kxProcessRunner::cResult Dump(const std::vector<std::string>& arguments, const std::string& pluginFolder)
{
  kxProcessRunner::cRequest request;
  request.mProgram = KX_H5DUMP;
  request.mArguments = arguments;
  // Where the HDF5 library looks for filter plug-ins.
  request.mEnvironment = {{"HDF5_PLUGIN_PATH", pluginFolder}};
  request.mTimeout = std::chrono::seconds(60);
  request.mCollectStandardError = true;
  return kxProcessRunner::Run(request);
}

// The values h5dump prints for (t, c, z, y, x) = (0, 1, 2, 39, 296..299).
std::string ExpectedValues()
{
  std::string text;
  for (int x = 296; x < 300; ++x)
  {
    text += (x > 296 ? ", " : "") + std::to_string(static_cast<int>(kxSyntheticImageSource::GetValue(
                                      kxElementType::UInt16, 0, 1, 2, 39, x)));
  }
  return text;
}

class kxVxfStockReaderTest : public testing::TestWithParam<int32_t>
{
};

// The start and count given to h5dump are in the dataset's order: t, c, z, y, x.
TEST_P(kxVxfStockReaderTest, H5dumpDecodesTheVoxelsWithTheSystemsFilters)
{
  const std::string path = WriteSmallFile(kxTestSandbox::MakeFolder("stock") + "s.vxf", GetParam());
  const kxProcessRunner::cResult result =
    Dump({"-d", "/levels/0", "-s", "0,1,2,39,296", "-c", "1,1,1,1,4", path}, KX_HDF5_PLUGIN_FOLDER);
  ASSERT_TRUE(result.IsSuccess()) << result.mErrorText << result.mStandardError;
  EXPECT_NE(result.mStandardOutput.find("(0,1,2,39,296): " + ExpectedValues()), std::string::npos)
    << result.mStandardOutput;
}

// One code for each filter chain: none, deflate, shuffle and deflate, LZ4, shuffle and LZ4.
INSTANTIATE_TEST_SUITE_P(Codes, kxVxfStockReaderTest, testing::Values(0, 2, 17, 21, 31));

TEST(kxVxfStockReaderTest, H5dumpShowsTheMarkersAndTheMetadata)
{
  const std::string path = WriteSmallFile(kxTestSandbox::MakeFolder("stock") + "s.vxf", 2);
  const kxProcessRunner::cResult result = Dump({"-A", path}, KX_HDF5_PLUGIN_FOLDER);
  ASSERT_TRUE(result.IsSuccess()) << result.mErrorText << result.mStandardError;
  for (const char* text : {"ATTRIBUTE \"vxf_format\"", "\"vxf\"", "ATTRIBUTE \"vxf_version\"",
                           "DATASET \"metadata\"", "ATTRIBUTE \"voxel_size_um\"", "DATASET \"1\""})
    EXPECT_NE(result.mStandardOutput.find(text), std::string::npos) << text;
}

TEST(kxVxfStockReaderTest, LZ4ChunksNeedTheFilterPlugin)
{
  // Without the plug-in the stock reader cannot decode them: the filter is
  // really declared, not silently skipped.
  const std::string path = WriteSmallFile(kxTestSandbox::MakeFolder("stock") + "s.vxf", 21);
  // An empty folder in place of the plug-in folder leaves the tool without the LZ4 filter.
  const std::string empty = kxTestSandbox::MakeFolder("noplugins");
  const kxProcessRunner::cResult result =
    Dump({"-d", "/levels/0", "-s", "0,1,2,39,296", "-c", "1,1,1,1,4", path}, empty);
  EXPECT_EQ(result.mStandardOutput.find("(0,1,2,39,296): " + ExpectedValues()), std::string::npos);
}
} // namespace
