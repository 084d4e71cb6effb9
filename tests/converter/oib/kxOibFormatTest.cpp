// Olympus OIB and OIF through their format entries: the sample's facts
// from its manifest, an OIF folder written from the sample's streams, and
// damaged copies of the compound file.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "kxInputFormats.h"
#include "kxOibFormat.h"
#include "kxOifFormat.h"
#include "kxOifIni.h"
#include "kxOle2File.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxTiffFile.h"

#include <tiffio.h>

namespace
{
std::string OibSample()
{
  return kxTestSandbox::GetTestDataFolder() + "oib/test.oib";
}

std::string ReadOibCopy(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteOibFile(const std::string& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<uint16_t> ReadOibPlane(kxImageSource& source, uint64_t c)
{
  std::vector<uint16_t> plane(256 * 256);
  source.ReadRows(0, c, 0, 0, 256, plane.data());
  return plane;
}

// The sample as an OIF folder: the main stream as NAME.oif and the files of
// Storage00001 in NAME.oif.files, named as OibInfo.txt maps them. Returns
// the main file's path.
std::string WriteOifFolder(const std::string& folder)
{
  kxOle2File file(OibSample());
  kxOifIni info = kxOifIni::Parse(file.Read(*file.FindStream("OibInfo.txt"), 1 << 20));
  std::string main;
  for (const auto& [stream, name] : info.GetSection("OibSaveInfo"))
  {
    const kxOle2File::cStream* found = file.FindStream(stream);
    if (!found)
      continue;
    std::string path = name;
    if (path.rfind("Storage00001/", 0) == 0)
      path = info.Get("OibSaveInfo", "Storage00001") + "/" + path.substr(13);
    else
      main = folder + path;
    std::filesystem::create_directories(std::filesystem::path(folder + path).parent_path());
    WriteOibFile(folder + path, file.Read(*found, 1 << 24));
  }
  return main;
}
} // namespace

class kxOibFormatTest : public testing::Test
{
protected:
  void SetUp() override
  {
    if (access(OibSample().c_str(), R_OK) != 0)
      GTEST_SKIP() << "no test data at " << OibSample();
  }
};

TEST_F(kxOibFormatTest, SampleAnswersItsManifest)
{
  ASSERT_EQ(kxInputFormats::Find(OibSample(), "")->mId, "OlympusOib");
  std::vector<kxImageDescription> images = kxOibFormat::Describe(OibSample());
  ASSERT_EQ(images.size(), 1u);
  const kxImageGeometry& geometry = images[0].mGeometry;
  EXPECT_EQ(geometry.mFormat, "Olympus OIB");
  EXPECT_EQ(geometry.mSizeX, 256u);
  EXPECT_EQ(geometry.mSizeY, 256u);
  EXPECT_EQ(geometry.mSizeC, 3u);
  EXPECT_EQ(geometry.mSizeZ * geometry.mSizeT, 1u);
  EXPECT_EQ(geometry.mType, kxElementType::UInt16);
  EXPECT_NEAR(geometry.mVoxelSizeX, 45.135 / 255, 1e-9);
  EXPECT_NEAR(geometry.mVoxelSizeY, 45.135 / 255, 1e-9);
  EXPECT_EQ(geometry.mVoxelSizeZ, 0);
  EXPECT_EQ(geometry.mChannels[0].mName, "CH1");
  EXPECT_EQ(geometry.mFiles, std::vector<std::string>{OibSample()});
  EXPECT_TRUE(images[0].mWarnings.empty());

  std::unique_ptr<kxImageSource> source = kxOibFormat::Open(OibSample(), 0, nullptr);
  const uint16_t expected[] = {820, 50, 436};
  for (uint64_t c = 0; c < 3; ++c)
    EXPECT_EQ(ReadOibPlane(*source, c)[95 * 256 + 216], expected[c]) << "channel " << c;
}

// Each channel equals its plane TIFF decoded by libtiff from the stream's
// bytes in memory.
TEST_F(kxOibFormatTest, PlanesArePixelExact)
{
  kxOle2File file(OibSample());
  std::unique_ptr<kxImageSource> source = kxOibFormat::Open(OibSample(), 0, nullptr);
  for (uint64_t c = 0; c < 3; ++c)
  {
    std::string bytes = file.Read(*file.FindStream("Stream0000" + std::to_string(c + 1)), 1 << 24);
    kxTiffFile tiff(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_TRUE(tiff.IsOpen());
    std::vector<uint16_t> expected(256 * 256);
    for (uint32_t y = 0; y < 256; ++y)
      ASSERT_EQ(TIFFReadScanline(tiff.GetHandle(), expected.data() + y * 256, y, 0), 1);
    EXPECT_EQ(ReadOibPlane(*source, c), expected) << "channel " << c;
  }
}

// The OIF folder form reads as the OIB does; its plane files are the
// image's files, and a missing one is named.
TEST_F(kxOibFormatTest, OifFolderReadsAsTheOib)
{
  const std::string folder = kxTestSandbox::MakeFolder("oif");
  const std::string main = WriteOifFolder(folder);
  ASSERT_EQ(kxInputFormats::Find(main, "")->mId, "OlympusOif");
  std::unique_ptr<kxImageSource> oif = kxOifFormat::Open(main, 0, nullptr);
  std::unique_ptr<kxImageSource> oib = kxOibFormat::Open(OibSample(), 0, nullptr);
  const kxImageGeometry& geometry = oif->GetGeometry();
  EXPECT_EQ(geometry.mFormat, "Olympus OIF");
  EXPECT_EQ(geometry.mSizeC, 3u);
  EXPECT_EQ(geometry.mVoxelSizeX, oib->GetGeometry().mVoxelSizeX);
  const std::string planes = main + ".files/";
  EXPECT_EQ(geometry.mFiles, (std::vector<std::string>{main, planes + "s_C001.tif", planes + "s_C002.tif",
                                                       planes + "s_C003.tif"}));
  for (uint64_t c = 0; c < 3; ++c)
    EXPECT_EQ(ReadOibPlane(*oif, c), ReadOibPlane(*oib, c)) << "channel " << c;

  std::filesystem::remove(planes + "s_C002.tif");
  std::vector<kxImageDescription> images = kxOifFormat::Describe(main);
  ASSERT_EQ(images[0].mWarnings.size(), 1u);
  EXPECT_EQ(images[0].mWarnings[0], "1 of 3 planes have no file and cannot be converted");
  std::unique_ptr<kxImageSource> partial = kxOifFormat::Open(main, 0, nullptr);
  EXPECT_EQ(ReadOibPlane(*partial, 2), ReadOibPlane(*oib, 2));
  EXPECT_THROW(ReadOibPlane(*partial, 1), std::runtime_error);
}

struct cOibDamageCase
{
  const char* mName;
  // Bytes kept; 0 keeps all.
  uint64_t mLength;
  // Little-endian 32-bit words written at offsets.
  std::vector<std::pair<uint64_t, uint32_t>> mWords;
  // "" when the file is still described, with a warning.
  const char* mError;
  const char* mWarning;
};

std::ostream& operator<<(std::ostream& stream, const cOibDamageCase& row)
{
  return stream << row.mName;
}

using kxOibDamageTest = testing::TestWithParam<cOibDamageCase>;

// The sample (4096-byte sectors: the FAT in sector 0 at byte 4096, the
// directory at sector 1) damaged: a one-line error, or a warning naming the
// lost plane; never a crash or a hang.
TEST_P(kxOibDamageTest, EndsWithAClearErrorOrWarning)
{
  if (access(OibSample().c_str(), R_OK) != 0)
    GTEST_SKIP() << "no test data at " << OibSample();
  const cOibDamageCase& row = GetParam();
  std::string bytes = ReadOibCopy(OibSample());
  if (row.mLength)
    bytes.resize(row.mLength);
  for (const auto& [offset, word] : row.mWords)
    bytes.replace(offset, 4, reinterpret_cast<const char*>(&word), 4);
  const std::string path = kxTestSandbox::MakeFolder(std::string("oib-") + row.mName) + "damaged.oib";
  WriteOibFile(path, bytes);
  try
  {
    std::vector<kxImageDescription> images = kxOibFormat::Describe(path);
    EXPECT_STREQ(row.mError, "") << "no error";
    ASSERT_EQ(images.size(), 1u);
    ASSERT_FALSE(images[0].mWarnings.empty());
    EXPECT_EQ(images[0].mWarnings[0], row.mWarning);
  }
  catch (const std::runtime_error& error)
  {
    const std::string text = error.what();
    EXPECT_NE(std::string(row.mError), "") << text;
    EXPECT_NE(text.find(row.mError), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
  Copies, kxOibDamageTest,
  testing::Values(
    cOibDamageCase{"Header", 300, {}, "the file is shorter than its header", ""},
    cOibDamageCase{"CutInFat", 5000, {}, "the file ends before byte 8192 (cut short?)", ""},
    // The mini stream, which holds OibInfo.txt, lies at the end of the file.
    cOibDamageCase{"CutInPlanes", 300000, {}, "the file ends before byte 1220608 (cut short?)", ""},
    cOibDamageCase{
      "SectorSize", 0, {{0x1C, 0x000FFFE}}, "header has an unknown version or sector size", ""},
    // FAT entry of sector 2 (Stream00001's first) points to itself.
    cOibDamageCase{"FatLoop",
                   0,
                   {{4096 + 4 * 2, 2}},
                   "",
                   "a plane is left out, as its file s_C001.tif cannot be read: compound file "
                   "damaged: stream Stream00001 loops at sector 2"},
    // The root's child link points back to the root.
    cOibDamageCase{"DirectoryLoop", 0, {{8192 + 76, 0}}, "the directory tree loops at entry 0", ""},
    cOibDamageCase{"DirectoryLink", 0, {{8192 + 76, 9999}}, "points outside the directory", ""},
    // Stream00002's size claims more than its chain holds.
    cOibDamageCase{
      "StreamSize",
      0,
      {{8192 + 3 * 128 + 120, 0x7FFFFFF0}},
      "",
      "a plane is left out, as its file s_C002.tif cannot be read: compound file damaged: stream "
      "Stream00002 ends early"},
    // OibInfo.txt's first mini sector beyond the mini stream.
    cOibDamageCase{"MiniSector", 0, {{8192 + 15 * 128 + 116, 5000}}, "leaves the allocation table", ""}),
  kxTestRowName());
