// The OIF main file's axes, calibration and channels, plane file names, and
// a written OIF folder of Z, C and T whose every plane is read from its own
// file.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "kxOifDocument.h"
#include "kxOifFormat.h"
#include "kxOifIni.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxTestTiffWriter.h"

namespace
{
// A main file as UTF-16 with a byte order mark and CRLF line ends.
std::string Utf16(const std::string& text)
{
  // The mark FF FE stands for little-endian, so each character goes out as its byte and then a
  // zero. That holds for ASCII text only.
  std::string bytes = "\xFF\xFE";
  for (char c : text)
  {
    // The length of 2 is needed: without it the string would end before the zero byte that
    // completes the carriage return.
    if (c == '\n')
      bytes += std::string("\r\0", 2);
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// One axis section that starts at 0. The end is the position of the last sample, not the edge
// after it, so the step is end / (size - 1): 2.5 over 6 pixels gives 0.5.
std::string Axis(int n, const std::string& code, int size, double end, const std::string& unit)
{
  return "[Axis " + std::to_string(n) + " Parameters Common]\nAxisCode=\"" + code +
         "\"\nEndPosition=" + std::to_string(end) + "\nMaxSize=" + std::to_string(size) + "\nPixUnit=\"" +
         unit + "\"\nStartPosition=0.0\n";
}

// 6 x 4 pixels of 0.5 µm, 2 channels, 3 Z of 2 µm, 2 T of 1.5 s.
const std::string kMain = "[Acquisition Parameters Common]\n" + Axis(0, "X", 6, 2.5, "um") +
                          Axis(1, "Y", 4, 1.5, "um") + Axis(2, "C", 2, 2, "Ch") +
                          Axis(3, "Z", 3, 4000, "nm") + Axis(4, "T", 2, 1500, "ms") +
                          Axis(5, "L", 0, 0, "nm") +
                          "[Channel 1 Parameters]\nCH Name=\"CH1\"\nDyeName=\"Alexa 488\"\n"
                          "[Channel 2 Parameters]\nCH Name=\"CH2\"\nDyeName=\"\"\n";
} // namespace

struct cPlaneNameCase
{
  const char* mName;
  const char* mFile;
  bool mPlane;
  uint64_t mC = 0, mZ = 0, mT = 0;
};

// Lets GoogleTest print a failing row by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& stream, const cPlaneNameCase& row)
{
  return stream << row.mName;
}

using kxOifPlaneNameTest = testing::TestWithParam<cPlaneNameCase>;

TEST_P(kxOifPlaneNameTest, LocatesPlanesFromTheirFileNames)
{
  const cPlaneNameCase& row = GetParam();
  // Values no row expects, so an axis missing from the file name must be set to 0 and not just
  // left alone.
  uint64_t c = 99, z = 99, t = 99;
  ASSERT_EQ(kxOifDocument::LocatePlane(row.mFile, c, z, t), row.mPlane);
  if (row.mPlane)
  {
    EXPECT_EQ(c, row.mC);
    EXPECT_EQ(z, row.mZ);
    EXPECT_EQ(t, row.mT);
  }
}

// Numbers in the names count from 1 and the indices from 0: C002Z003T004 is C 1, Z 2, T 3. That is
// why C000 is refused.
INSTANTIATE_TEST_SUITE_P(Names, kxOifPlaneNameTest,
                         testing::Values(cPlaneNameCase{"Channel", "s_C001.tif", true, 0, 0, 0},
                                         cPlaneNameCase{"AllAxes", "s_C002Z003T004.tif", true, 1, 2, 3},
                                         cPlaneNameCase{"ZOnly", "s_Z010.tif", true, 0, 9, 0},
                                         cPlaneNameCase{"Thumbnail", "s_Thumb.tif", false},
                                         cPlaneNameCase{"Properties", "s_C001.pty", false},
                                         cPlaneNameCase{"Zero", "s_C000.tif", false},
                                         cPlaneNameCase{"NoAxis", "s_.tif", false},
                                         cPlaneNameCase{"OtherAxis", "s_C001L002.tif", false},
                                         cPlaneNameCase{"TooLong", "s_C1234567890.tif", false}),
                         kxTestRowName());

TEST(kxOifDocumentTest, TakesAxesCalibrationAndChannelNames)
{
  const kxImageGeometry geometry = kxOifDocument::Parse(kxOifIni::Parse(Utf16(kMain))).GetGeometry();
  EXPECT_EQ(geometry.mSizeX, 6u);
  EXPECT_EQ(geometry.mSizeY, 4u);
  EXPECT_EQ(geometry.mSizeC, 2u);
  EXPECT_EQ(geometry.mSizeZ, 3u);
  EXPECT_EQ(geometry.mSizeT, 2u);
  EXPECT_DOUBLE_EQ(geometry.mVoxelSizeX, 0.5);
  EXPECT_DOUBLE_EQ(geometry.mVoxelSizeY, 0.5);
  // 4000 nm over the 2 steps between 3 planes is 2000 nm, read as 2 µm. T likewise: 1500 ms over 1
  // step is 1.5 s.
  EXPECT_DOUBLE_EQ(geometry.mVoxelSizeZ, 2);
  EXPECT_DOUBLE_EQ(geometry.mTimeIncrementSeconds, 1.5);
  // The dye's name where there is one, else the channel's.
  EXPECT_EQ(geometry.mChannels[0].mName, "Alexa 488");
  EXPECT_EQ(geometry.mChannels[1].mName, "CH2");
}

// A dye name that only holds the place of one gives way to the channel's.
TEST(kxOifDocumentTest, ADyePlaceholderGivesWayToTheChannelName)
{
  for (const char* dye : {"None", "NONE", " none ", "", " "})
  {
    std::string main = kMain;
    // 9 is the length of "Alexa 488". Only channel 1 has that dye, so channel 2 stays as it was.
    main.replace(main.find("Alexa 488"), 9, dye);
    const kxImageGeometry geometry = kxOifDocument::Parse(kxOifIni::Parse(Utf16(main))).GetGeometry();
    EXPECT_EQ(geometry.mChannels[0].mName, "CH1") << '"' << dye << '"';
  }
  // The whole name has to be the placeholder; one that merely begins with "None" is kept.
  std::string main = kMain;
  main.replace(main.find("Alexa 488"), 9, "Nonessential");
  EXPECT_EQ(kxOifDocument::Parse(kxOifIni::Parse(Utf16(main))).GetGeometry().mChannels[0].mName,
            "Nonessential");
}

TEST(kxOifDocumentTest, RefusesAxesItCannotMap)
{
  std::string main = kMain;
  // Only the L axis has size 0, so this search cannot hit another axis. With 0 steps L is
  // accepted, as the tests above show; with 4 it is refused by name.
  main.replace(main.find("MaxSize=0"), 9, "MaxSize=4");
  try
  {
    kxOifDocument::Parse(kxOifIni::Parse(Utf16(main)));
    FAIL() << "no error";
  }
  catch (const std::runtime_error& error)
  {
    EXPECT_STREQ(error.what(), "OIF axis L of 4 steps is not supported");
  }
  // A main file without any axis section is an error too, not an empty image.
  EXPECT_THROW(kxOifDocument::Parse(kxOifIni::Parse("[File Info]\nDataName=\"x\"\n")),
               std::runtime_error);
}

// Plane (z, c, t) of a written folder holds page value 11 * (z + 3 * (c + 2 * t)).
TEST(kxOifDocumentTest, ReadsEveryPlaneFromItsFile)
{
  const std::string folder = kxTestSandbox::MakeFolder("oif-stack");
  const std::string main = folder + "stack.oif";
  // The stream is a temporary, so the file is closed and complete at the end of this statement,
  // before it is opened as an OIF.
  std::ofstream(main, std::ios::binary) << Utf16(kMain);
  std::filesystem::create_directory(main + ".files");
  kxTestTiffWriter writer;
  writer.mWidth = 6;
  writer.mHeight = 4;
  writer.mBits = 16;
  for (int t = 0; t < 2; ++t)
    for (int c = 0; c < 2; ++c)
      for (int z = 0; z < 3; ++z)
      {
        // Z runs fastest, then C, then T: z 2, c 1, t 1 is 2 + 3 * (1 + 2 * 1) = 11, the last of
        // 12 planes.
        const int plane = z + 3 * (c + 2 * t);
        // The steps of 100 exceed the largest offset within a plane, 5 + 7 * 3 = 26, so no two
        // planes share a value.
        writer.mValue = [plane](uint32_t x, uint32_t y, uint32_t, uint32_t) {
          return 100.0 * plane + x + 7 * y;
        };
        char name[32];
        std::snprintf(name, sizeof(name), "s_C%03dZ%03dT%03d.tif", c + 1, z + 1, t + 1);
        writer.Write(main + ".files/" + name);
      }
  std::unique_ptr<kxImageSource> source = kxOifFormat::Open(main, 0, nullptr);
  // The main file and its 12 plane files.
  EXPECT_EQ(source->GetGeometry().mFiles.size(), 13u);
  std::vector<uint16_t> values(24);
  for (int t = 0; t < 2; ++t)
    for (int c = 0; c < 2; ++c)
      for (int z = 0; z < 3; ++z)
      {
        source->ReadRows(t, c, z, 0, 4, values.data());
        EXPECT_EQ(values[0], 100 * (z + 3 * (c + 2 * t))) << z << c << t;
        // The last pixel, x 5 and y 3, adds 5 + 7 * 3. Together with the first pixel it shows that
        // all four rows came from the right plane.
        EXPECT_EQ(values[23], 100 * (z + 3 * (c + 2 * t)) + 5 + 21) << z << c << t;
      }
}
