// The converter holds every reader's voxel sizes to one plausibility rule
// where it takes a describer's answer or an opened image: a size outside
// 1e-5 ... 1e7 µm is unknown, in the answer and in the written file, while
// the plausible axes stay.

#include <array>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "kxAnswerReader.h"
#include "kxConverterRun.h"
#include "kxCziTestFile.h"
#include "kxTestNd2Writer.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxVxfTestReader.h"

namespace
{
struct cVoxelRow
{
  const char* mName;
  // Writes the file at the path given.
  std::function<void(const std::string&)> mWrite;
  const char* mExtension;
  const char* mExtentMax;
  // Z, Y, X of the written file: NaN for unknown.
  std::array<double, 3> mVoxelSize;
};

// 100 m across a pixel: implausible. Y is 1 µm.
void WriteCzi(const std::string& path)
{
  kxCziTestFile file;
  file.mXml = "<ImageDocument><Metadata><Scaling><Items><Distance Id=\"X\"><Value>100</Value></Distance>"
              "<Distance Id=\"Y\"><Value>1e-6</Value></Distance></Items></Scaling></Metadata>"
              "</ImageDocument>";
  file.mSubblocks.push_back(kxCziTestFile::MakeSubblock(0, 0, 2, 2, std::string(8, '\1')));
  kxCziTestFile::Save(path, file.Write());
}

// A pixel of 1e8 µm: implausible. Z steps 0.5 µm.
void WriteNd2(const std::string& path)
{
  kxTestNd2Writer::cImage image;
  image.mCalibration = 1e8;
  image.mLoops = {kxTestNd2Writer::cLoop(4, 2, 0.5)};
  kxTestNd2Writer::Write(path, kxTestNd2Writer::Build(image));
}

const double kUnknown = std::nan("");

using kxPlausibleVoxelSizeTest = testing::TestWithParam<cVoxelRow>;
} // namespace

TEST_P(kxPlausibleVoxelSizeTest, AnImplausibleSizeIsUnknownInTheAnswerAndTheFile)
{
  const cVoxelRow& row = GetParam();
  const std::string folder = kxTestSandbox::MakeFolder(row.mName);
  const std::string input = folder + "image." + row.mExtension;
  row.mWrite(input);
  const kxConverterRun describe = kxConverterRun::Run({"-d", "-l", "none", "-i", input});
  ASSERT_EQ(describe.mExitCode, 0) << describe.mError;
  const std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(describe.mOutput);
  ASSERT_EQ(documents.size(), 1u);
  ASSERT_EQ(documents[0].mImages.size(), 1u) << describe.mOutput;
  EXPECT_EQ(documents[0].mImages[0].mAttributes.at("ExtentMax"), row.mExtentMax);

  const kxConverterRun convert =
    kxConverterRun::Run({"--convert", "-i", input, "-o", folder + "out.vxf"});
  ASSERT_EQ(convert.mExitCode, 0) << convert.mOutput << convert.mError;
  const std::array<double, 3> voxelSize = kxReadVxfTestLevel(folder + "out.vxf", 0).mVoxelSize;
  for (int axis = 0; axis < 3; ++axis)
    if (std::isnan(row.mVoxelSize[axis]))
      EXPECT_TRUE(std::isnan(voxelSize[axis])) << axis << ": " << voxelSize[axis];
    else
      EXPECT_EQ(voxelSize[axis], row.mVoxelSize[axis]) << axis;
}

INSTANTIATE_TEST_SUITE_P(
  Readers, kxPlausibleVoxelSizeTest,
  testing::Values(cVoxelRow{"Czi", WriteCzi, "czi", "0 2 0", {kUnknown, 1, kUnknown}},
                  cVoxelRow{"Nd2", WriteNd2, "nd2", "0 0 1", {0.5, kUnknown, kUnknown}}),
  kxTestRowName());
