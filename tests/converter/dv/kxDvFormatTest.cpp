/*
 * Checks how DeltaVision files are described and how their planes are read, on a real sample and
 * on small files built in memory. Tests on the sample skip themselves when it is not in the test
 * data folder. For the built files one function maps (z, c, t) to a section number, and it serves
 * both to write the samples and to predict what each plane must hold. The damage cases patch or
 * shorten a copy of the sample and look for the matching words in the error.
 */
#include "kxDvFormat.h"

#include <sys/stat.h>

#include <cstring>

#include <gtest/gtest.h>

#include "kxSourceTestFiles.h"
#include "kxTestMrcHeader.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxVxfTestReader.h"

namespace
{
std::string DvSample()
{
  return kxTestSandbox::GetTestDataFolder() + "dv/toxo.dv";
}

// Asked at the start of each test on the sample. The skip itself stays in the test body, because
// GTEST_SKIP returns from the function it stands in and would leave just a helper.
bool HasDvSample()
{
  struct stat info;
  return stat(DvSample().c_str(), &info) == 0;
}
} // namespace

TEST(kxDvFormatTest, DescribesTheSampleAsTwoWavesOfSeventeenPlanes)
{
  if (!HasDvSample())
    GTEST_SKIP() << "no test data at " << DvSample();
  const std::vector<kxImageDescription> images = kxDvFormat::Describe(DvSample());
  ASSERT_EQ(images.size(), 1u);
  const kxImageGeometry& geometry = images[0].mGeometry;
  EXPECT_EQ(geometry.mSizeX, 128u);
  EXPECT_EQ(geometry.mSizeY, 128u);
  EXPECT_EQ(geometry.mSizeZ, 17u);
  EXPECT_EQ(geometry.mSizeC, 2u);
  EXPECT_EQ(geometry.mSizeT, 1u);
  EXPECT_EQ(geometry.mType, kxElementType::UInt16);
  ASSERT_EQ(geometry.mChannels.size(), 2u);
  EXPECT_EQ(geometry.mChannels[0].mName, "525 nm");
  EXPECT_EQ(geometry.mChannels[1].mName, "632 nm");
  // The expected values are floats widened to double, since 0.13262f and 0.13262 differ by far
  // more than the few last-place units that EXPECT_DOUBLE_EQ allows.
  EXPECT_DOUBLE_EQ(geometry.mVoxelSizeX, double(0.13262f));
  EXPECT_DOUBLE_EQ(geometry.mVoxelSizeY, double(0.13262f));
  EXPECT_DOUBLE_EQ(geometry.mVoxelSizeZ, double(0.3f));
  EXPECT_EQ(geometry.mFormat, "DeltaVision");
  EXPECT_TRUE(images[0].mWarnings.empty());
}

TEST(kxDvFormatTest, ReadsEachPlaneTopRowFirst)
{
  if (!HasDvSample())
    GTEST_SKIP() << "no test data at " << DvSample();
  const std::string bytes = kxReadWholeTestFile(DvSample());
  auto source = kxDvFormat::Open(DvSample(), 0, nullptr);
  const uint64_t rowBytes = 128 * 2;
  for (uint64_t c = 0; c < 2; ++c)
    for (uint64_t z = 0; z < 17; ++z)
    {
      // Z then waves (sequence 0): section z + 17 c, stored bottom row first.
      const std::vector<uint8_t> plane = kxReadTestPlane(*source, 0, c, z);
      // The sample's sections begin right after the 1024-byte header, each 128 rows of 256 bytes,
      // or 32768 bytes. For c 1, z 2 that is section 19, at 1024 + 19 x 32768 = 623616.
      const char* section = bytes.data() + 1024 + (z + 17 * c) * 128 * rowBytes;
      for (uint64_t y = 0; y < 128; ++y)
        ASSERT_EQ(std::memcmp(plane.data() + y * rowBytes, section + (127 - y) * rowBytes, rowBytes), 0)
          << "c " << c << " z " << z << " row " << y;
    }
}

namespace
{
// One order of sections in the file. mSection is a plain function pointer, so the rows can use
// only lambdas without captures. It must give each (z, c, t) its own number from 0 to 11, or
// sections would overwrite each other in MakeFile.
struct cSequenceCase
{
  const char* mName;
  int16_t mSequence;
  bool mBigEndian;
  // Section of (z, c, t) in a file of 2 Z, 2 waves, 3 time points.
  uint64_t (*mSection)(uint64_t z, uint64_t c, uint64_t t);
};

using kxDvSequenceTest = testing::TestWithParam<cSequenceCase>;

// A 3 x 2 uint16 DV file whose samples are 1000 section + 10 row + column,
// with time stamps of 0.5 s steps in its extended header.
std::string MakeFile(int16_t sequence, bool bigEndian, uint64_t (*section)(uint64_t, uint64_t, uint64_t))
{
  kxTestMrcHeader header(bigEndian);
  header.Put32(0, 3);
  header.Put32(4, 2);
  // 12 sections are 2 Z by 2 waves by 3 time points; a count that does not match the waves and
  // times is refused, as the damage cases show.
  header.Put32(8, 12);
  header.Put32(12, 6);
  header.PutFloat(40, 0.1f);
  header.PutFloat(44, 0.1f);
  // The negative spacing is deliberate: the reader must report its size, 0.25, without the sign.
  header.PutFloat(48, -0.25f);
  // Records of 1 integer and 2 floats (the second the time stamp) per section.
  header.Put32(92, 12 * 12);
  header.Put16(96, -16224);
  header.Put16(128, 1);
  header.Put16(130, 2);
  header.Put16(180, 3);
  header.Put16(182, sequence);
  header.Put16(196, 2);
  header.Put16(198, 488);
  header.Put16(200, 561);
  // Both blocks come to 144 bytes: 12 records of three 4-byte values, and 12 sections of six
  // 2-byte samples. The header announces the first length, so the samples start at 1024 + 144 =
  // 1168.
  std::string extended(12 * 12, '\0');
  std::string data(12 * 12, '\0');
  for (uint64_t z = 0; z < 2; ++z)
    for (uint64_t c = 0; c < 2; ++c)
      for (uint64_t t = 0; t < 3; ++t)
      {
        const uint64_t s = section(z, c, t);
        std::string stamp;
        const float seconds = 0.5f * t;
        header.Append(stamp, &seconds, 4);
        // The offset 8 skips the record's integer and its first float, both left zero, to reach
        // the time stamp.
        extended.replace(s * 12 + 8, 4, stamp);
        for (uint64_t row = 0; row < 2; ++row)
          for (uint64_t column = 0; column < 3; ++column)
          {
            std::string sample;
            // The largest value is 11000 + 10 + 2 = 11012, so each sample fits 16 bits and tells
            // its section, row and column.
            const uint16_t value = static_cast<uint16_t>(1000 * s + 10 * row + column);
            header.Append(sample, &value, 2);
            data.replace((s * 6 + row * 3 + column) * 2, 2, sample);
          }
      }
  return header.mBytes + extended + data;
}
} // namespace

TEST_P(kxDvSequenceTest, PlacesEachSectionAtItsZWaveAndTime)
{
  const cSequenceCase& row = GetParam();
  const std::string path = kxTestSandbox::MakeFolder("dv-sequence") + "file.dv";
  kxWriteTestFile(path, MakeFile(row.mSequence, row.mBigEndian, row.mSection));
  auto source = kxDvFormat::Open(path, 0, nullptr);
  const kxImageGeometry& geometry = source->GetGeometry();
  ASSERT_EQ(geometry.mSizeZ, 2u);
  ASSERT_EQ(geometry.mSizeC, 2u);
  ASSERT_EQ(geometry.mSizeT, 3u);
  EXPECT_EQ(geometry.mChannels[1].mName, "561 nm");
  EXPECT_DOUBLE_EQ(geometry.mVoxelSizeZ, 0.25);
  // The stamps are 0, 0.5 and 1 s for the three time points, in whatever sections the sequence
  // puts them.
  EXPECT_DOUBLE_EQ(geometry.mTimeIncrementSeconds, 0.5);
  for (uint64_t z = 0; z < 2; ++z)
    for (uint64_t c = 0; c < 2; ++c)
      for (uint64_t t = 0; t < 3; ++t)
      {
        const std::vector<uint8_t> plane = kxReadTestPlane(*source, t, c, z, 1);
        uint16_t values[6];
        // The bytes are taken as numbers of the host, so the big-endian row passes on a
        // little-endian machine only if the source has swapped them.
        std::memcpy(values, plane.data(), sizeof(values));
        const uint16_t s = static_cast<uint16_t>(1000 * row.mSection(z, c, t));
        // The stored last row comes first.
        const uint16_t expected[6] = {uint16_t(s + 10), uint16_t(s + 11), uint16_t(s + 12), s,
                                      uint16_t(s + 1),  uint16_t(s + 2)};
        for (int i = 0; i < 6; ++i)
          ASSERT_EQ(values[i], expected[i]) << "z " << z << " c " << c << " t " << t;
      }
}

// The leftmost letter of a name varies fastest, and each factor is the product of the sizes before
// it. In ZTW, t steps by 2 and the wave by 2 x 3 = 6, so z 1, c 0, t 1 is section 3 and its plane
// reads 3010, 3011, 3012, 3000, 3001, 3002.
INSTANTIATE_TEST_SUITE_P(
  Sequences, kxDvSequenceTest,
  testing::Values(
    cSequenceCase{"ZTW", 0, false, [](uint64_t z, uint64_t c, uint64_t t) { return z + 2 * t + 6 * c; }},
    cSequenceCase{"WZT", 1, false, [](uint64_t z, uint64_t c, uint64_t t) { return c + 2 * z + 4 * t; }},
    cSequenceCase{"ZWT", 2, false, [](uint64_t z, uint64_t c, uint64_t t) { return z + 2 * c + 4 * t; }},
    cSequenceCase{"ZWTBigEndian", 2, true,
                  [](uint64_t z, uint64_t c, uint64_t t) { return z + 2 * c + 4 * t; }}),
  kxTestRowName());

using kxDvDamageTest = testing::TestWithParam<kxDamageCase>;

TEST_P(kxDvDamageTest, EndsWithAnErrorThatNamesTheDamage)
{
  if (!HasDvSample())
    GTEST_SKIP() << "no test data at " << DvSample();
  const std::string error = kxDescribeDamagedCopy(DvSample(), GetParam(), kxDvFormat::Describe);
  EXPECT_NE(error.find(GetParam().mError), std::string::npos) << "error: " << error;
}

// Patches holding zero bytes are built with an explicit length, since a string made from the bare
// literal would end at the first zero. They are in little-endian order, as the sample is: 04 00 00
// 00 at offset 12 reads as mode 4. The 34 sections need 1024 + 34 x 32768 = 1115136 bytes, more
// than the 1000000 of CutShort.
INSTANTIATE_TEST_SUITE_P(
  Damage, kxDvDamageTest,
  testing::Values(kxDamageCase{"CutShort", 0, "", 1000000, "the data ends early"},
                  kxDamageCase{"ComplexMode", 12, std::string("\x04\0\0\0", 4), 0, "DV mode 4"},
                  kxDamageCase{"SectionsNotWavesByTimes", 180, std::string("\x03\0", 2), 0,
                               "34 sections are not 2 waves by 3 time points"},
                  kxDamageCase{"UnknownSequence", 182, std::string("\x07\0", 2), 0, "image sequence 7"},
                  kxDamageCase{"SixWaves", 196, std::string("\x06\0", 2), 0, "6 waves"},
                  // 2^24 by 2^24 planes: their bytes times the sections overflow 64 bits.
                  kxDamageCase{"HugePlanes", 0, std::string("\0\0\0\x01\0\0\0\x01", 8), 0,
                               "the data ends early: 34 sections"}),
  kxTestRowName());

TEST(kxDvFormatTest, WarnsWhenTheExtendedHeaderHoldsNoTimeStamps)
{
  std::string bytes =
    MakeFile(0, false, [](uint64_t z, uint64_t c, uint64_t t) { return z + 2 * t + 6 * c; });
  // Records of 1 integer and 1 float: no time stamp.
  bytes[130] = 1;
  // Changing the one byte at 130 is enough because the file is little-endian, where it is the low
  // byte of the float count. The length of the extended header stays as it was, so the samples are
  // still found.
  const std::string path = kxTestSandbox::MakeFolder("dv-stamps") + "file.dv";
  kxWriteTestFile(path, bytes);
  const std::vector<kxImageDescription> images = kxDvFormat::Describe(path);
  // An unknown increment is reported as exactly 0 together with a warning, and the file is still
  // described rather than refused.
  EXPECT_EQ(images[0].mGeometry.mTimeIncrementSeconds, 0);
  ASSERT_EQ(images[0].mWarnings.size(), 1u);
  EXPECT_EQ(images[0].mWarnings[0],
            "the time between time points is unknown: the DV extended header holds no time stamps");
}
