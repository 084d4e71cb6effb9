// Zeiss LSM through its format entry: the sample's facts from its manifest,
// files written byte by byte for sizes, calibration, channels and time,
// strip offsets that wrap past 4 GiB, and damaged copies of the sample.

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "kxInputFormats.h"
#include "kxLsmFormat.h"
#include "kxTestLsmWriter.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxVxfTestReader.h"

namespace
{
std::string LsmSample()
{
  return kxTestSandbox::GetTestDataFolder() + "lsm/test.lsm";
}

std::vector<uint16_t> ReadPlane16(kxImageSource& source, uint64_t t, uint64_t c, uint64_t z)
{
  const kxImageGeometry& geometry = source.GetGeometry();
  std::vector<uint16_t> plane(geometry.mSizeX * geometry.mSizeY);
  source.ReadRows(t, c, z, 0, geometry.mSizeY, plane.data());
  return plane;
}

void WriteLsmFile(const std::string& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary) << bytes;
}
} // namespace

TEST(kxLsmFormatTest, SampleAnswersItsManifest)
{
  if (access(LsmSample().c_str(), R_OK) != 0)
    GTEST_SKIP() << "no test data at " << LsmSample();
  std::vector<kxImageDescription> images = kxLsmFormat::Describe(LsmSample());
  ASSERT_EQ(images.size(), 1u);
  const kxImageGeometry& geometry = images[0].mGeometry;
  EXPECT_EQ(geometry.mFormat, "Zeiss LSM");
  EXPECT_EQ(geometry.mSizeX, 512u);
  EXPECT_EQ(geometry.mSizeY, 512u);
  EXPECT_EQ(geometry.mSizeZ * geometry.mSizeC * geometry.mSizeT, 1u);
  EXPECT_EQ(geometry.mType, kxElementType::UInt16);
  EXPECT_NEAR(geometry.mVoxelSizeX, 0.6919, 1e-4);
  EXPECT_NEAR(geometry.mVoxelSizeY, 0.6919, 1e-4);
  // The record's Z size of a single plane is a placeholder.
  EXPECT_EQ(geometry.mVoxelSizeZ, 0);
  ASSERT_EQ(geometry.mChannels.size(), 1u);
  EXPECT_EQ(geometry.mChannels[0].mName, "ChS1");
  EXPECT_TRUE(images[0].mWarnings.empty());
}

TEST(kxLsmFormatTest, SampleWinsOverTiffByContent)
{
  if (access(LsmSample().c_str(), R_OK) != 0)
    GTEST_SKIP() << "no test data at " << LsmSample();
  const std::string renamed = kxTestSandbox::MakeFolder("lsm-renamed") + "scan.tif";
  std::ifstream in(LsmSample(), std::ios::binary);
  WriteLsmFile(renamed, std::string(std::istreambuf_iterator<char>(in), {}));
  for (const std::string& path : {LsmSample(), renamed})
  {
    const kxInputFormat* format = kxInputFormats::Find(path, "");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->mId, "ZeissLsm") << path;
  }
}

// The sample's plane through the reader equals page 0's strip read by
// libtiff alone.
TEST(kxLsmFormatTest, SamplePlaneIsPixelExact)
{
  if (access(LsmSample().c_str(), R_OK) != 0)
    GTEST_SKIP() << "no test data at " << LsmSample();
  std::unique_ptr<kxImageSource> source = kxLsmFormat::Open(LsmSample(), 0, nullptr);
  std::vector<uint16_t> plane = ReadPlane16(*source, 0, 0, 0);
  TIFF* tiff = TIFFOpen(LsmSample().c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  std::vector<uint16_t> expected(512 * 512);
  tmsize_t read = TIFFReadEncodedStrip(tiff, 0, expected.data(), expected.size() * 2);
  TIFFClose(tiff);
  ASSERT_EQ(read, static_cast<tmsize_t>(expected.size() * 2));
  EXPECT_EQ(plane, expected);
}

struct cLsmStackCase
{
  const char* mName;
  uint32_t mZ, mC, mT;
  double mInterval;
  std::vector<double> mStamps;
  double mExpectedIncrement;
  double mExpectedVoxelZ;
};

std::ostream& operator<<(std::ostream& stream, const cLsmStackCase& row)
{
  return stream << row.mName;
}

using kxLsmStackTest = testing::TestWithParam<cLsmStackCase>;

// Sizes, calibration and every plane of a written stack: thumbnails between
// the pages are no planes, channels are the sample planes of a page, Z runs
// fastest.
TEST_P(kxLsmStackTest, ReadsEveryPlaneWithItsCalibration)
{
  const cLsmStackCase& row = GetParam();
  kxTestLsmWriter writer;
  writer.mSizeZ = row.mZ;
  writer.mChannels = row.mC;
  writer.mSizeT = row.mT;
  writer.mTimeInterval = row.mInterval;
  writer.mTimeStamps = row.mStamps;
  for (uint32_t c = 0; c < row.mC; ++c)
  {
    writer.mNames.push_back("Ch" + std::to_string(c + 1));
    writer.mColors.push_back(c == 0 ? 0x0000FF00u : 0x00FF0000u);
  }
  const std::string path = kxTestSandbox::MakeFolder(std::string("lsm-") + row.mName) + "stack.lsm";
  writer.Write(path);
  std::unique_ptr<kxImageSource> source = kxLsmFormat::Open(path, 0, nullptr);
  const kxImageGeometry& geometry = source->GetGeometry();
  EXPECT_EQ(geometry.mSizeX, 5u);
  EXPECT_EQ(geometry.mSizeY, 4u);
  EXPECT_EQ(geometry.mSizeZ, row.mZ);
  EXPECT_EQ(geometry.mSizeC, row.mC);
  EXPECT_EQ(geometry.mSizeT, row.mT);
  EXPECT_DOUBLE_EQ(geometry.mVoxelSizeX, 0.25);
  EXPECT_DOUBLE_EQ(geometry.mVoxelSizeY, 0.5);
  EXPECT_DOUBLE_EQ(geometry.mVoxelSizeZ, row.mExpectedVoxelZ);
  EXPECT_NEAR(geometry.mTimeIncrementSeconds, row.mExpectedIncrement, 1e-12);
  ASSERT_EQ(geometry.mChannels.size(), row.mC);
  EXPECT_EQ(geometry.mChannels[0].mName, "Ch1");
  EXPECT_EQ(geometry.mChannels[0].mColor, "#00FF00");
  EXPECT_EQ(geometry.mChannels.back().mColor, row.mC > 1 ? "#0000FF" : "#00FF00");
  for (uint32_t t = 0; t < row.mT; ++t)
    for (uint32_t c = 0; c < row.mC; ++c)
      for (uint32_t z = 0; z < row.mZ; ++z)
      {
        std::vector<uint16_t> plane = ReadPlane16(*source, t, c, z);
        for (uint32_t y = 0; y < 4; ++y)
          for (uint32_t x = 0; x < 5; ++x)
            ASSERT_EQ(plane[y * 5 + x], writer.GetValue(x, y, z + row.mZ * t, c))
              << "t " << t << " c " << c << " z " << z;
      }
}

INSTANTIATE_TEST_SUITE_P(Stacks, kxLsmStackTest,
                         testing::Values(cLsmStackCase{"Plane", 1, 1, 1, 0, {}, 0, 0},
                                         cLsmStackCase{"ZStack", 3, 2, 1, 0, {}, 0, 2},
                                         cLsmStackCase{"TimeInterval", 2, 2, 3, 1.5, {}, 1.5, 2},
                                         // Without an interval, the mean step of the time stamps.
                                         cLsmStackCase{
                                           "TimeStamps", 1, 3, 3, 0, {100.0, 100.5, 101.5}, 0.75, 0}),
                         kxTestRowName());

// Page data spread over 9 GiB of a sparse file: the stored 32-bit offsets
// wrap twice and are read as increasing.
TEST(kxLsmFormatTest, StripOffsetsPastFourGiBAreReadAsIncreasing)
{
  kxTestLsmWriter writer;
  writer.mSizeZ = 4;
  writer.mChannels = 2;
  writer.mSizeT = 2;
  writer.mPageStride = 1200ull << 20;
  const std::string path = kxTestSandbox::MakeFolder("lsm-wrap") + "large.lsm";
  writer.Write(path);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  ASSERT_GT(info.st_size, 8ll << 30);
  std::unique_ptr<kxImageSource> source = kxLsmFormat::Open(path, 0, nullptr);
  for (uint32_t plane = 0; plane < 8; ++plane)
    for (uint32_t c = 0; c < 2; ++c)
    {
      std::vector<uint16_t> values = ReadPlane16(*source, plane / 4, c, plane % 4);
      EXPECT_EQ(values[0], writer.GetValue(0, 0, plane, c)) << "plane " << plane;
      EXPECT_EQ(values.back(), writer.GetValue(4, 3, plane, c)) << "plane " << plane;
    }
}

// A scan cut short keeps the whole time points it holds and says so, as a
// file that ends early, to be looked at before Start; a
// record whose channel block lies past the end loses only the names.
TEST(kxLsmFormatTest, DamageIsNamedInWarnings)
{
  const std::string folder = kxTestSandbox::MakeFolder("lsm-damage");
  kxTestLsmWriter writer;
  writer.mSizeZ = 2;
  writer.mSizeT = 3;
  writer.mPagesWritten = 5;
  writer.mNames = {"A"};
  writer.Write(folder + "cut.lsm");
  std::vector<kxImageDescription> images = kxLsmFormat::Describe(folder + "cut.lsm");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].mGeometry.mSizeZ, 2u);
  EXPECT_EQ(images[0].mGeometry.mSizeT, 2u);
  EXPECT_EQ(images[0].mWarnings,
            (std::vector<std::string>{"the file ends early: no page after page 5 can be read",
                                      "only 5 of 6 planes can be read: read as 2 Z x 2 T"}));

  writer.mPagesWritten = 0;
  writer.Write(folder + "names.lsm");
  std::fstream file(folder + "names.lsm", std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(8 + 108);
  const uint32_t outside = 0x7FFFFFF0;
  file.write(reinterpret_cast<const char*>(&outside), 4);
  file.close();
  images = kxLsmFormat::Describe(folder + "names.lsm");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].mGeometry.mChannels[0].mName, "");
  ASSERT_EQ(images[0].mWarnings.size(), 1u);
  EXPECT_EQ(images[0].mWarnings[0],
            "channel names and colours are left out: the LSM record's channel block lies outside "
            "the file");
}

struct cLsmDamageCase
{
  const char* mName;
  // Bytes kept of the sample; 0 keeps all.
  uint64_t mLength;
  // Bytes overwritten with 0xFF at this offset; 0 for none.
  uint64_t mOverwrite;
  uint64_t mOverwriteLength;
  const char* mError;
};

std::ostream& operator<<(std::ostream& stream, const cLsmDamageCase& row)
{
  return stream << row.mName;
}

using kxLsmDamageTest = testing::TestWithParam<cLsmDamageCase>;

// Damaged copies of the sample end with a one-line error that says what is
// wrong, or are read as far as they hold.
TEST_P(kxLsmDamageTest, EndsWithAClearError)
{
  if (access(LsmSample().c_str(), R_OK) != 0)
    GTEST_SKIP() << "no test data at " << LsmSample();
  const cLsmDamageCase& row = GetParam();
  std::ifstream in(LsmSample(), std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  if (row.mLength)
    bytes.resize(row.mLength);
  if (row.mOverwriteLength)
    bytes.replace(row.mOverwrite, row.mOverwriteLength, std::string(row.mOverwriteLength, '\xFF'));
  const std::string path = kxTestSandbox::MakeFolder(std::string("lsm-") + row.mName) + "damaged.lsm";
  WriteLsmFile(path, bytes);
  try
  {
    std::unique_ptr<kxImageSource> source = kxLsmFormat::Open(path, 0, nullptr);
    ReadPlane16(*source, 0, 0, 0);
    FAIL() << "no error";
  }
  catch (const std::runtime_error& error)
  {
    const std::string text = error.what();
    EXPECT_NE(text.find(row.mError), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
  Copies, kxLsmDamageTest,
  testing::Values(cLsmDamageCase{"Header", 6, 0, 0, "is not a readable TIFF"},
                  cLsmDamageCase{"InPixels", 300000, 0, 0,
                                 "part of page 1's pixels lie beyond the end of the file: strip or "
                                 "tile 0 lies outside the file"},
                  // The record's magic number.
                  cLsmDamageCase{"RecordMagic", 0, 1820, 4, "unknown magic number"},
                  // The record's X size.
                  cLsmDamageCase{"RecordSize", 0, 1828, 4, "has a size of 0"},
                  // The first page's strip offset.
                  cLsmDamageCase{"StripOffset", 0, 90, 4, "lie beyond the end of the file"}),
  kxTestRowName());
