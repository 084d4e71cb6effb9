// The real converter over the DV, MRC and ICS samples (and the ICS data file
// alone): the describe answer against the manifests' facts, and a conversion
// read back voxel for voxel against the reader.

#include <sys/stat.h>

#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "kxAnswerReader.h"
#include "kxConverterRun.h"
#include "kxOpenImageSource.h"
#include "kxSourceTestFiles.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxVxfTestReader.h"

namespace
{
// Runs the converter twice on each sample, first to describe it and then to convert it. The
// description is checked against the constants of the row. The written file is checked against the
// image source opened on the same path within the test, so the rows need no pixel values. A row
// whose sample is absent is skipped by itself.
struct cSampleCase
{
  const char* mName;
  const char* mFile;
  const char* mFormat;
  // In the order X Y Z C T, as the answer prints them.
  const char* mSizes;
  // Micrometres, 0 for unknown.
  double mVoxelX, mVoxelY, mVoxelZ;
  // File names without folders in the answer's order, each followed by a space, the last one too.
  const char* mDependencies;
  // The file the answer's image names.
  const char* mImage;
};

using kxRawFormatsProgramTest = testing::TestWithParam<cSampleCase>;
} // namespace

TEST_P(kxRawFormatsProgramTest, DescribesAndConvertsTheSample)
{
  const cSampleCase& row = GetParam();
  const std::string path = kxTestSandbox::GetTestDataFolder() + row.mFile;
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    GTEST_SKIP() << "no test data at " << path;
  const kxConverterRun described = kxConverterRun::Run({"-d", "-l", "none", "-i", path});
  ASSERT_EQ(described.mExitCode, 0) << described.mError;
  const std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(described.mOutput);
  ASSERT_EQ(documents.size(), 1u);
  ASSERT_EQ(documents[0].mImages.size(), 1u) << described.mOutput;
  const kxAnswerReader::cImage& image = documents[0].mImages[0];
  // A copy, because operator[] needs a map it can change. An absent attribute then reads as an
  // empty string and fails its comparison instead of throwing.
  std::map<std::string, std::string> attributes = image.mAttributes;
  EXPECT_EQ(attributes["fileformat"], row.mFormat);
  EXPECT_EQ(attributes["DataSizeV"], row.mSizes);
  std::string dependencies;
  // A dependency without a slash is kept whole, since npos + 1 wraps to 0.
  for (const std::string& dependency : image.mDependencies)
    dependencies += dependency.substr(dependency.rfind('/') + 1) + " ";
  EXPECT_EQ(dependencies, row.mDependencies);
  // For the data file given alone this is the header's path, not the input's.
  EXPECT_EQ(attributes["path"], kxTestSandbox::GetTestDataFolder() + row.mImage);
  // The extents carry the voxel sizes to nine digits.
  std::istringstream extents(attributes["ExtentMax"]);
  std::istringstream sizes(attributes["DataSizeV"]);
  const double expected[3] = {row.mVoxelX, row.mVoxelY, row.mVoxelZ};
  for (int axis = 0; axis < 3; ++axis)
  {
    double extent = 0;
    double size = 0;
    extents >> extent;
    sizes >> size;
    // The tolerance is relative because the MRC voxels are only about 4.5e-5 µm, where a fixed one
    // could hide a wrong value. For an unknown size it becomes 0, so the extent must be exactly 0.
    EXPECT_NEAR(extent / size, expected[axis], expected[axis] * 1e-7) << "axis " << axis;
  }

  const std::string output = kxTestSandbox::MakeFolder("raw-formats") + "out.vxf";
  const kxConverterRun converted = kxConverterRun::Run({"--convert", "-i", path, "-o", output});
  ASSERT_EQ(converted.mExitCode, 0) << converted.mOutput << converted.mError;
  const kxVxfTestLevel level = kxReadVxfTestLevel(output, 0);
  auto source = kxOpenImageSource(path, 0, "", nullptr);
  const kxImageGeometry& geometry = source->GetGeometry();
  // An assertion that stops the test, since the loops below index the level by the reader's sizes.
  ASSERT_EQ(level.mShape, (std::array<hsize_t, 5>{geometry.mSizeT, geometry.mSizeC, geometry.mSizeZ,
                                                  geometry.mSizeY, geometry.mSizeX}));
  const double voxelSizes[3] = {geometry.mVoxelSizeX, geometry.mVoxelSizeY, geometry.mVoxelSizeZ};
  // The level holds Z, Y, X, so X at axis 0 is found at index 2. Unknown sizes are left out: they
  // are 0 in the row but NaN in a written file. The others must match exactly, as the file is not
  // limited to the answer's nine digits.
  for (int axis = 0; axis < 3; ++axis)
    if (expected[axis] > 0)
      EXPECT_EQ(level.mVoxelSize[2 - axis], voxelSizes[axis]) << "axis " << axis;
  for (uint64_t c = 0; c < geometry.mSizeC; ++c)
    for (uint64_t z = 0; z < geometry.mSizeZ; ++z)
    {
      const std::vector<uint8_t> plane = kxReadTestPlane(*source, 0, c, z, 64);
      // The plane is stored row by row: at a width of 128, voxel 300 is y 2, x 44. Its bytes start
      // at 300 times the element size.
      for (uint64_t i = 0; i < geometry.mSizeX * geometry.mSizeY; ++i)
        ASSERT_EQ(level.At(0, c, z, i / geometry.mSizeX, i % geometry.mSizeX),
                  kxGetTestSample(geometry.mType, plane.data() + i * kxGetElementSize(geometry.mType)))
          << "c " << c << " z " << z << " voxel " << i;
    }
}

// The float casts give the expected values single precision before they are widened to double. The
// MRC divisors join the step count with 1e4 Å per µm: 17.93 Å over 40 steps is 0.44825 Å, or
// 4.4825e-5 µm. The 40 is not the image's width, which is 43.
INSTANTIATE_TEST_SUITE_P(
  Samples, kxRawFormatsProgramTest,
  testing::Values(cSampleCase{"Dv", "dv/toxo.dv", "DeltaVision", "128 128 17 2 1", double(0.13262f),
                              double(0.13262f), double(0.3f), "toxo.dv ", "dv/toxo.dv"},
                  // 0.45 Å voxels: extents of a few thousandths of a micrometre.
                  cSampleCase{"Mrc", "mrc/EMD-3001.map", "MRC", "43 25 73 1 1", double(17.93f) / 40e4,
                              double(4.71f) / 12e4, double(33.03f) / 72e4, "EMD-3001.map ",
                              "mrc/EMD-3001.map"},
                  cSampleCase{"Ics", "ics/chromo3d.ics", "ICS", "160 140 16 1 1", 0, 0, 0,
                              "chromo3d.ics chromo3d.ids ", "ics/chromo3d.ics"},
                  // The data file alone stands for its header's image.
                  cSampleCase{"IcsByItsDataFile", "ics/chromo3d.ids", "ICS", "160 140 16 1 1", 0, 0, 0,
                              "chromo3d.ics chromo3d.ids ", "ics/chromo3d.ics"}),
  kxTestRowName());
