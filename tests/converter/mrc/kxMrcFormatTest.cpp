/*
 * Compares what the MRC reader makes of a sample map, of altered copies and of tiny files built
 * here with values worked out from the stored bytes. The sample stores its columns along Z, its
 * rows along X and its sections along Y, so two coordinate orders meet: StoredValue takes the
 * file's, PlaneValue the image's. Tests that need the sample skip themselves when it is absent,
 * while the mode tests build their own input. Changed files are written to sandbox folders and
 * then read by path like any other.
 */
#include "kxMrcFormat.h"

#include <sys/stat.h>

#include <cstring>

#include <gtest/gtest.h>

#include "kxMrcHeader.h"
#include "kxRawFile.h"
#include "kxSourceTestFiles.h"
#include "kxTestMrcHeader.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxVxfTestReader.h"

namespace
{
std::string MrcSample()
{
  return kxTestSandbox::GetTestDataFolder() + "mrc/EMD-3001.map";
}

bool HasMrcSample()
{
  struct stat info;
  return stat(MrcSample().c_str(), &info) == 0;
}

// The sample's stored float at column c, row r, section s, read straight
// from its bytes: 73 columns, 43 rows, after the 160-byte extended header.
float StoredValue(const std::string& bytes, uint64_t c, uint64_t r, uint64_t s)
{
  // Column 1 of row 2 in section 0 lies at 1184 + 4 * (1 + 73 * 2) = 1772. The bytes are copied in
  // the host's order, so this fits the little-endian sample on a little-endian host.
  float value;
  std::memcpy(&value, bytes.data() + 1024 + 160 + 4 * (c + 73 * (r + 43 * s)), 4);
  return value;
}

// Rows follow each other without padding and x runs fastest: with a width of 43, x 2 and y 1 start
// at byte 4 * 45 = 180. Nothing checks the range, so the caller keeps x and y inside the plane.
float PlaneValue(const std::vector<uint8_t>& plane, uint64_t sizeX, uint64_t x, uint64_t y)
{
  float value;
  std::memcpy(&value, plane.data() + 4 * (y * sizeX + x), 4);
  return value;
}
} // namespace

TEST(kxMrcFormatTest, DescribesTheSampleOnTheCellAxes)
{
  if (!HasMrcSample())
    GTEST_SKIP() << "no test data at " << MrcSample();
  const std::vector<kxImageDescription> images = kxMrcFormat::Describe(MrcSample());
  ASSERT_EQ(images.size(), 1u);
  const kxImageGeometry& geometry = images[0].mGeometry;
  // 73 columns along Z, 43 rows along X, 25 sections along Y (axis order 3 1 2).
  EXPECT_EQ(geometry.mSizeX, 43u);
  EXPECT_EQ(geometry.mSizeY, 25u);
  EXPECT_EQ(geometry.mSizeZ, 73u);
  EXPECT_EQ(geometry.mSizeC, 1u);
  EXPECT_EQ(geometry.mType, kxElementType::Float32);
  EXPECT_EQ(images[0].mTypeName, "Float");
  // Cell lengths in Å over the samples along X, Y, Z, in µm.
  EXPECT_DOUBLE_EQ(geometry.mVoxelSizeX, double(17.93f) / 40 * 1e-4);
  // The divisors 40, 12 and 72 are the samples along the cell, not the image sizes 43, 25 and 73.
  // The lengths are float literals widened to double, as the header stores them in 4 bytes and a
  // double literal would differ in the last digits.
  EXPECT_DOUBLE_EQ(geometry.mVoxelSizeY, double(4.71f) / 12 * 1e-4);
  EXPECT_DOUBLE_EQ(geometry.mVoxelSizeZ, double(33.03f) / 72 * 1e-4);
  EXPECT_EQ(geometry.mFormat, "MRC");
  EXPECT_EQ(geometry.mFiles, std::vector<std::string>{MrcSample()});
}

TEST(kxMrcFormatTest, ReadsEachVoxelFromItsColumnRowAndSection)
{
  if (!HasMrcSample())
    GTEST_SKIP() << "no test data at " << MrcSample();
  const std::string bytes = kxReadWholeTestFile(MrcSample());
  auto source = kxMrcFormat::Open(MrcSample(), 0, nullptr);
  // The first, a middle and the last of the 73 planes. An image plane at z gathers one stored
  // column from every row and section, which is why z is passed to StoredValue as the column, x as
  // the row and y as the section.
  for (uint64_t z : {0, 40, 72})
  {
    const std::vector<uint8_t> plane = kxReadTestPlane(*source, 0, 0, z);
    for (uint64_t y = 0; y < 25; ++y)
      for (uint64_t x = 0; x < 43; ++x)
        ASSERT_EQ(PlaneValue(plane, 43, x, y), StoredValue(bytes, z, x, y)) << x << " " << y << " " << z;
  }
}

TEST(kxMrcFormatTest, ReadsTheBigEndianFormOfTheSampleAlike)
{
  if (!HasMrcSample())
    GTEST_SKIP() << "no test data at " << MrcSample();
  // Bytes 208 to 1183 keep their order, as they hold the "MAP " text, the machine stamp, the
  // labels and the extended header. The loop needs a file length that is a multiple of 4, or the
  // last reverse would run past the end.
  std::string bytes = kxReadWholeTestFile(MrcSample());
  // Every word of the header's first 208 bytes, and every sample, is 4 bytes.
  for (size_t offset = 0; offset < bytes.size(); offset += 4)
    if (offset < 208 || offset >= 1024 + 160)
      std::reverse(bytes.begin() + offset, bytes.begin() + offset + 4);
  // The machine stamp 0x11 0x11 marks big-endian data; 0x44 0x44 marks little-endian.
  bytes[212] = bytes[213] = 0x11;
  const std::string path = kxTestSandbox::MakeFolder("mrc-big") + "big.mrc";
  kxWriteTestFile(path, bytes);
  auto little = kxMrcFormat::Open(MrcSample(), 0, nullptr);
  auto big = kxMrcFormat::Open(path, 0, nullptr);
  EXPECT_EQ(big->GetGeometry().mVoxelSizeZ, little->GetGeometry().mVoxelSizeZ);
  // Steps of 9 from 0 end exactly on the last plane, 72.
  for (uint64_t z = 0; z < 73; z += 9)
    EXPECT_EQ(kxReadTestPlane(*big, 0, 0, z), kxReadTestPlane(*little, 0, 0, z)) << z;
}

namespace
{
struct cModeCase
{
  const char* mName;
  int32_t mMode;
  // The type the reader hands out, which can differ from the stored one: float16 samples are read
  // as Float32.
  kxElementType mType;
  // Two stored samples and the values they read as.
  std::string mSamples;
  // A double holds each sample value of the table exactly, so the test can compare without a
  // tolerance.
  double mFirst, mSecond;
};

using kxMrcModeTest = testing::TestWithParam<cModeCase>;
} // namespace

TEST_P(kxMrcModeTest, ReadsTheModesSamples)
{
  const cModeCase& row = GetParam();
  kxTestMrcHeader header(false);
  header.Put32(0, 2);
  header.Put32(4, 1);
  header.Put32(8, 1);
  header.Put32(12, row.mMode);
  // Axis words 1, 2, 3 keep columns along X, so the two samples become neighbours in one row of a
  // 2 x 1 x 1 image.
  for (uint32_t axis = 0; axis < 3; ++axis)
    header.Put32(64 + 4 * axis, static_cast<int32_t>(axis + 1));
  header.mBytes.replace(208, 4, "MAP ");
  header.mBytes[212] = header.mBytes[213] = 0x44;
  const std::string path = kxTestSandbox::MakeFolder("mrc-mode") + "mode.mrc";
  kxWriteTestFile(path, header.mBytes + row.mSamples);
  auto source = kxMrcFormat::Open(path, 0, nullptr);
  // A wrong type has to end the test here, since the plane's bytes are taken apart below by the
  // size of row.mType.
  ASSERT_EQ(source->GetGeometry().mType, row.mType);
  const std::vector<uint8_t> plane = kxReadTestPlane(*source, 0, 0, 0);
  const uint32_t size = kxGetElementSize(row.mType);
  EXPECT_EQ(kxGetTestSample(row.mType, plane.data()), row.mFirst);
  EXPECT_EQ(kxGetTestSample(row.mType, plane.data() + size), row.mSecond);
}

// The samples hold zero bytes, so their lengths are given; a plain literal would end at the first
// zero. Stored low byte first, 00 80 is 0x8000, which is -32768 as Int16, and ff ff in mode 6 must
// read as 65535, not -1.
INSTANTIATE_TEST_SUITE_P(
  Modes, kxMrcModeTest,
  testing::Values(
    cModeCase{"Int8", 0, kxElementType::Int8, std::string("\xff\x05", 2), -1, 5},
    cModeCase{"Int16", 1, kxElementType::Int16, std::string("\x00\x80\x02\x00", 4), -32768, 2},
    cModeCase{"UInt16", 6, kxElementType::UInt16, std::string("\xff\xff\x02\x00", 4), 65535, 2},
    // 1.5 and -2 in float16.
    cModeCase{"Float16", 12, kxElementType::Float32, std::string("\x00\x3e\x00\xc0", 4), 1.5, -2}),
  kxTestRowName());

using kxMrcDamageTest = testing::TestWithParam<kxDamageCase>;

// Only Describe runs, so each kind of damage has to be noticed before any plane is read.
TEST_P(kxMrcDamageTest, EndsWithAnErrorThatNamesTheDamage)
{
  if (!HasMrcSample())
    GTEST_SKIP() << "no test data at " << MrcSample();
  const std::string error = kxDescribeDamagedCopy(MrcSample(), GetParam(), kxMrcFormat::Describe);
  EXPECT_NE(error.find(GetParam().mError), std::string::npos) << "error: " << error;
}

// The patched words are little-endian: 00 00 00 7f at offset 8 asks for 2130706432 sections, and
// 00 00 00 01 at offset 92 for an extended header of 16777216 bytes, far more than the file holds.
INSTANTIATE_TEST_SUITE_P(
  Damage, kxMrcDamageTest,
  testing::Values(kxDamageCase{"CutShort", 0, "", 300000, "the data ends early"},
                  kxDamageCase{"CutInTheHeader", 0, "", 500, "shorter than its 1024-byte header"},
                  kxDamageCase{"ComplexMode", 12, std::string("\x04\0\0\0", 4), 0, "MRC mode 4"},
                  kxDamageCase{"NegativeSize", 4, std::string("\xff\xff\xff\xff", 4), 0, "out of range"},
                  kxDamageCase{"HugeSize", 8, std::string("\0\0\0\x7f", 4), 0, "out of range"},
                  kxDamageCase{"ExtendedHeaderPastTheEnd", 92, std::string("\0\0\0\x01", 4), 0,
                               "extended header"}),
  kxTestRowName());

TEST(kxMrcFormatTest, AWordPastTheHeaderIsAnErrorNotARead)
{
  if (!HasMrcSample())
    GTEST_SKIP() << "no test data at " << MrcSample();
  const kxRawFile file(MrcSample());
  const kxMrcHeader header(file, false);
  EXPECT_EQ(header.GetInt(kxMrcHeader::kExtendedBytes), 160);
  // Four bytes from 1022 would end at 1026, past the 1024-byte header. The file itself goes on
  // there, so without the check the read would succeed and return unrelated bytes.
  EXPECT_THROW(header.GetInt({1022, kxMrcHeader::cType::Int32}), std::runtime_error);
  EXPECT_THROW(header.GetFloat(kxMrcHeader::kCell, 300), std::runtime_error);
}

TEST(kxMrcFormatTest, WarnsOfAnAxisOrderThatIsNoPermutation)
{
  if (!HasMrcSample())
    GTEST_SKIP() << "no test data at " << MrcSample();
  std::string bytes = kxReadWholeTestFile(MrcSample());
  // X is named twice and Y not at all. Twelve bytes replace twelve, so the data behind them does
  // not move.
  bytes.replace(64, 12, std::string("\x01\0\0\0\x01\0\0\0\x03\0\0\0", 12));
  const std::string path = kxTestSandbox::MakeFolder("mrc-axes") + "axes.map";
  kxWriteTestFile(path, bytes);
  const std::vector<kxImageDescription> images = kxMrcFormat::Describe(path);
  ASSERT_EQ(images[0].mWarnings.size(), 1u);
  EXPECT_EQ(images[0].mWarnings[0], "the image is read as columns along X, rows along Y and sections "
                                    "along Z, as its MRC axis order 1 1 3 is not a permutation of 1 2 3");
  // With the fallback the 73 columns lie along X, where the sample's own order gives 43.
  EXPECT_EQ(images[0].mGeometry.mSizeX, 73u);
}
