// The LIF format through the real converter: the sample files' images as
// their sources state them, a conversion read back against the published
// planes, and damaged copies that answer what was lost.

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <tiffio.h>

#include "kxAnswerReader.h"
#include "kxConverterRun.h"
#include "kxLifFormat.h"
#include "kxLifMetadata.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxVxfTestReader.h"
#include "kxXmlReader.h"

namespace
{
std::string LifFolder()
{
  return kxTestSandbox::GetTestDataFolder() + "lif/";
}

bool HasSample(const std::string& name)
{
  struct stat info;
  return stat((LifFolder() + name).c_str(), &info) == 0;
}

struct cImageRow
{
  const char* mName;
  const char* mFile;
  int mIndex;
  const char* mDataSet;
  const char* mSizes;
  // Micrometres, 0 for unknown.
  double mVoxelX, mVoxelY, mVoxelZ;
};

using kxLifSampleTest = testing::TestWithParam<cImageRow>;

std::string ReadBytes(const std::string& path)
{
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << stream.rdbuf();
  return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// ASCII text as the file's UTF-16LE.
std::string Utf16(const std::string& text)
{
  std::string bytes;
  for (char c : text)
    bytes += std::string(1, c) + '\0';
  return bytes;
}
} // namespace

// Image counts, names and sizes as the sources state them (line scans with
// one row, sweeps as channels, the four tiles as one mosaic); voxel sizes
// as |Length| / (elements - 1).
TEST_P(kxLifSampleTest, AnswersTheSourcesFacts)
{
  const cImageRow& row = GetParam();
  if (!HasSample(row.mFile))
    GTEST_SKIP() << "no test data at " << LifFolder();
  const std::string path = LifFolder() + row.mFile;
  kxConverterRun run = kxConverterRun::Run({"-d", "-l", "none", "-i", path}, 20);
  ASSERT_EQ(run.mExitCode, 0) << run.mError;
  std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(run.mOutput);
  ASSERT_EQ(documents.size(), 1u);
  ASSERT_GT(documents[0].mImages.size(), static_cast<size_t>(row.mIndex)) << run.mOutput;
  const kxAnswerReader::cImage& image = documents[0].mImages[row.mIndex];
  auto attributes = image.mAttributes;
  EXPECT_EQ(attributes["imageIndex"], std::to_string(row.mIndex));
  EXPECT_EQ(attributes["dataSetName"], row.mDataSet);
  EXPECT_EQ(attributes["fileformat"], "Leica LIF");
  EXPECT_EQ(attributes["DataSizeV"], row.mSizes);
  const double expected[3] = {row.mVoxelX, row.mVoxelY, row.mVoxelZ};
  for (int axis = 0; axis < 3; ++axis)
  {
    const double voxel = kxAnswerReader::GetVoxelSize(image, axis);
    if (expected[axis] == 0)
      EXPECT_EQ(voxel, 0) << "axis " << axis;
    else
      EXPECT_NEAR(voxel, expected[axis], expected[axis] * 1e-3) << "axis " << axis;
  }
}

INSTANTIATE_TEST_SUITE_P(
  Manifest, kxLifSampleTest,
  testing::Values(cImageRow{"Xzt", "xz-example.lif", 0, "xzt", "128 1 128 2 20", 0.14028, 0, 0.14028},
                  cImageRow{"Xzy", "xz-example.lif", 1, "xzy", "128 23 128 2 1", 0.14028, 0.229062,
                            0.14028},
                  cImageRow{"Xz", "xz-example.lif", 2, "xz", "512 1 512 2 1", 0.1027, 0, 0.1027},
                  cImageRow{"Emission", "LeicaLASX_wavelength-sweep_example.lif", 0, "x_y_lambdaEmi",
                            "64 64 1 20 1", 0.104814, 0.104814, 0},
                  cImageRow{"Excitation", "LeicaLASX_wavelength-sweep_example.lif", 1, "x_y_lambdaExc",
                            "64 64 1 15 1", 0.104814, 0.104814, 0},
                  cImageRow{"EmissionZt", "LeicaLASX_wavelength-sweep_example.lif", 2,
                            "x_y_z_t_lambdaEmi", "64 64 11 10 2", 0.104814, 0.104814, 0.5002},
                  // 64-pixel tiles 33 pixels apart; Z with a negative step of 6.228 µm.
                  cImageRow{"TileScan", "PR2729_frameOrderCombinedScanTypes.lif", 0, "TileScan_001",
                            "97 97 3 2 2", 3.968, 3.968, 6.228}),
  kxTestRowName());

TEST(kxLifFormatTest, EachSampleAnswersItsImageCount)
{
  if (!HasSample("xz-example.lif"))
    GTEST_SKIP() << "no test data at " << LifFolder();
  for (auto [file, count] : {std::pair<const char*, size_t>{"xz-example.lif", 3},
                             {"LeicaLASX_wavelength-sweep_example.lif", 3},
                             {"PR2729_frameOrderCombinedScanTypes.lif", 1}})
    EXPECT_EQ(kxLifFormat::Describe(LifFolder() + file).size(), count) << file;
}

// Image 0 converted and read back: channel 0 time 0 and channel 1 time 8
// are the published planes, the time step T's length over its steps.
TEST(kxLifFormatTest, ConvertsLineScanToPublishedPlanes)
{
  if (!HasSample("xz-example.lif"))
    GTEST_SKIP() << "no test data at " << LifFolder();
  const std::string output = kxTestSandbox::MakeFolder("lifconvert") + "xzt.vxf";
  const kxConverterRun run = kxConverterRun::Run(
    {"--convert", "-i", LifFolder() + "xz-example.lif", "-o", output, "--image", "0"});
  ASSERT_EQ(kxConverterRun::GetLastLine(run.mOutput), "done") << run.mOutput;
  const kxVxfTestLevel level = kxReadVxfTestLevel(output, 0);
  ASSERT_EQ(level.mShape, (std::array<hsize_t, 5>{20, 2, 128, 1, 128}));
  for (auto [c, t, name] : {std::tuple<hsize_t, hsize_t, const char*>{0, 0, "c0t0"}, {1, 8, "c1t8"}})
  {
    TIFF* tiff = TIFFOpen((LifFolder() + "xz-example_expected_" + name + ".tif").c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    std::vector<uint8_t> row(128);
    int differences = 0;
    for (uint32_t z = 0; z < 128; ++z)
    {
      TIFFReadScanline(tiff, row.data(), z);
      for (hsize_t x = 0; x < 128; ++x)
        differences += level.At(t, c, z, 0, x) != row[x];
    }
    TIFFClose(tiff);
    EXPECT_EQ(differences, 0) << name;
  }
  const boost::json::object metadata = boost::json::parse(kxReadVxfTestMetadata(output)).as_object();
  EXPECT_NEAR(metadata.at("timeIncrementSeconds").to_number<double>(), 10.07 / 19, 1e-9);
  EXPECT_EQ(metadata.at("channels").as_array()[1].at("name"), "Red");
}

namespace
{
struct cLifDamageCase
{
  const char* mName;
  // Bytes kept of the file; 0 keeps them all.
  size_t mCut;
  // Overwritten with an "X": the first byte of this UTF-16 text, or of the
  // header of the memory block of this id.
  const char* mOverwritten;
  // What describing says: the error, or each image's warning ("" none).
  const char* mError;
  std::vector<std::string> mWarnings;
};

using kxLifDamageTest = testing::TestWithParam<cLifDamageCase>;
} // namespace

TEST_P(kxLifDamageTest, NamesWhatWasLost)
{
  const cLifDamageCase& row = GetParam();
  if (!HasSample("xz-example.lif"))
    GTEST_SKIP() << "no test data at " << LifFolder();
  std::string bytes = ReadBytes(LifFolder() + "xz-example.lif");
  if (row.mCut > 0)
    bytes.resize(row.mCut);
  if (*row.mOverwritten)
  {
    // A block id's last occurrence is its block's header, whose test value
    // lies 22 bytes before it; other text is found in the metadata.
    const bool blockId = std::string(row.mOverwritten).rfind("MemBlock", 0) == 0;
    const size_t at =
      blockId ? bytes.rfind(Utf16(row.mOverwritten)) : bytes.find(Utf16(row.mOverwritten));
    ASSERT_NE(at, std::string::npos);
    const size_t start = blockId ? at - 22 : at;
    bytes[start] = 'X';
  }
  const std::string path = kxTestSandbox::MakeFolder("lifdamage") + "damaged.lif";
  WriteBytes(path, bytes);
  if (*row.mError)
  {
    try
    {
      kxLifFormat::Describe(path);
      ADD_FAILURE() << "described";
    }
    catch (const std::runtime_error& error)
    {
      EXPECT_NE(std::string(error.what()).find(row.mError), std::string::npos) << error.what();
    }
    return;
  }
  const std::vector<kxImageDescription> images = kxLifFormat::Describe(path);
  ASSERT_EQ(images.size(), row.mWarnings.size());
  for (size_t i = 0; i < images.size(); ++i)
  {
    const std::string said = images[i].mWarnings.empty() ? "" : images[i].mWarnings[0];
    EXPECT_EQ(said, row.mWarnings[i]) << "image " << i;
    if (row.mWarnings[i].empty())
      continue;
    // Reading what was lost fails, naming the plane.
    std::unique_ptr<kxImageSource> source = kxLifFormat::Open(path, static_cast<int64_t>(i), nullptr);
    const kxImageGeometry& geometry = source->GetGeometry();
    std::vector<uint8_t> plane(geometry.mSizeX * geometry.mSizeY);
    try
    {
      for (uint64_t c = 0; c < geometry.mSizeC; ++c)
        for (uint64_t z = 0; z < geometry.mSizeZ; ++z)
          source->ReadRows(0, c, z, 0, geometry.mSizeY, plane.data());
      ADD_FAILURE() << "image " << i << " read whole";
    }
    catch (const std::runtime_error& error)
    {
      EXPECT_EQ(std::string(error.what()).rfind("plane z=", 0), 0u) << error.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
  Copies, kxLifDamageTest,
  testing::Values(
    cLifDamageCase{
      "CutInLastImage",
      1700000,
      "",
      "",
      {"", "",
       "image incomplete: the file is cut short: 199725 of 524288 bytes of the pixels of image \"xz\" "
       "are present"}},
    cLifDamageCase{"CutInSecondImage",
                   1000000,
                   "",
                   "",
                   {"",
                    "image incomplete: the file is cut short: 253435 of 753664 bytes of the pixels of "
                    "image \"xzy\" are present",
                    "image incomplete: the pixels of image \"xz\" are not in the file (the file "
                    "is cut short at "
                    "byte 1000000)"}},
    cLifDamageCase{"CutInMetadata", 50000, "", "cut short in its metadata", {}},
    cLifDamageCase{"MetadataOverwritten", 0, "<Dimensions>", "not well-formed XML", {}},
    cLifDamageCase{"BlockHeaderOverwritten",
                   0,
                   "MemBlock_88",
                   "",
                   {"",
                    "image incomplete: the pixels of image \"xzy\" are not in the file (the bytes "
                    "at 746521 are "
                    "not a memory block)",
                    "image incomplete: the pixels of image \"xz\" are not in the file (the bytes "
                    "at 746521 are "
                    "not a memory block)"}}),
  kxTestRowName());

namespace
{
const char* const kTileScan = "PR2729_frameOrderCombinedScanTypes.lif";

// The offsets of the low bytes of the characters of the tile scan's FieldX,
// FieldY, PosX and PosY values.
std::vector<size_t> FindTileRecordBytes(const std::string& bytes)
{
  std::vector<size_t> offsets;
  const size_t begin = bytes.find(Utf16("<Tile "));
  const size_t end = bytes.find(Utf16("</Attachment>"), begin);
  for (const char* name : {"FieldX", "FieldY", "PosX", "PosY"})
  {
    const std::string key = Utf16(" " + std::string(name) + "=\"");
    for (size_t at = bytes.find(key, begin); at < end; at = bytes.find(key, at + 1))
      for (size_t value = at + key.size(); bytes[value] != '"'; value += 2)
        offsets.push_back(value);
  }
  return offsets;
}
} // namespace

// Byte 1995 bit 3 turns the second tile's PosY "0.000286..." into
// "8.000286...", which made the image 97 x 2016097: the tile is placed by
// its place in the tile grid, with a warning, and the image converts to the
// intact sample's pixels.
TEST(kxLifFormatTest, TileOffItsGridIsPlacedByItsGridPlace)
{
  if (!HasSample(kTileScan))
    GTEST_SKIP() << "no test data at " << LifFolder();
  const std::string folder = kxTestSandbox::MakeFolder("liftile");
  std::string bytes = ReadBytes(LifFolder() + kTileScan);
  ASSERT_EQ(bytes.substr(1983, 14), Utf16("PosY=\"0"));
  bytes[1995] ^= 1 << 3;
  WriteBytes(folder + "damaged.lif", bytes);
  const std::vector<kxImageDescription> images = kxLifFormat::Describe(folder + "damaged.lif");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].mGeometry.mSizeX, 97u);
  EXPECT_EQ(images[0].mGeometry.mSizeY, 97u);
  EXPECT_EQ(images[0].mWarnings, (std::vector<std::string>{
                                   "tile 2 of image \"TileScan_001\" is placed by its place in the tile "
                                   "grid, as its recorded stage position is off the grid of the other "
                                   "tiles"}));
  kxVxfTestLevel levels[2];
  for (int k = 0; k < 2; ++k)
  {
    const std::string input = k == 0 ? LifFolder() + kTileScan : folder + "damaged.lif";
    const std::string output = folder + std::to_string(k) + ".vxf";
    const kxConverterRun run =
      kxConverterRun::Run({"--convert", "-i", input, "-o", output, "--image", "0"});
    ASSERT_EQ(kxConverterRun::GetLastLine(run.mOutput), "done") << run.mOutput;
    levels[k] = kxReadVxfTestLevel(output, 0);
  }
  EXPECT_EQ(levels[1].mShape, (std::array<hsize_t, 5>{2, 2, 3, 97, 97}));
  EXPECT_TRUE(levels[1].mValues == levels[0].mValues);
}

// Every bit of every character's low byte of the tile scan's FieldX,
// FieldY, PosX and PosY values flipped in turn (they made 138 copies more
// than twice the sample's size): no copy grows a side of the 97 x 97 image
// by more than 8 pixels without a warning. A position within an eighth of
// the 64-pixel tile of its grid place counts as on it; farther, in a 2 x 2
// grid, two steps often agree with three tiles each, and the other axis's
// step chooses.
TEST(kxLifFormatTest, NoFlippedTileRecordGrowsTheImageSilently)
{
  if (!HasSample(kTileScan))
    GTEST_SKIP() << "no test data at " << LifFolder();
  const std::string path = kxTestSandbox::MakeFolder("lifflip") + "flipped.lif";
  const std::string bytes = ReadBytes(LifFolder() + kTileScan);
  const std::vector<size_t> offsets = FindTileRecordBytes(bytes);
  ASSERT_EQ(offsets.size(), 112u);
  WriteBytes(path, bytes);
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<std::string> grown;
  for (size_t at : offsets)
    for (int bit = 0; bit < 8; ++bit)
    {
      const auto put = [&](char value) {
        file.seekp(static_cast<std::streamoff>(at));
        file.put(value);
        file.flush();
      };
      put(static_cast<char>(bytes[at] ^ (1 << bit)));
      try
      {
        for (const kxImageDescription& image : kxLifFormat::Describe(path))
          if (std::max(image.mGeometry.mSizeX, image.mGeometry.mSizeY) > 97 + 8 &&
              image.mWarnings.empty())
            grown.push_back("byte " + std::to_string(at) + " bit " + std::to_string(bit) + ": " +
                            std::to_string(image.mGeometry.mSizeX) + " x " +
                            std::to_string(image.mGeometry.mSizeY));
      }
      catch (const std::runtime_error&)
      {
        // Refused, not grown.
      }
      put(bytes[at]);
    }
  EXPECT_EQ(grown, std::vector<std::string>());
}

// The metadata goes through the readers' hardened XML entry: a document type
// is refused, never expanded.
TEST(kxLifFormatTest, RefusesMetadataWithADocumentType)
{
  try
  {
    kxLifMetadata::Parse("<!DOCTYPE LMSDataContainerHeader [<!ENTITY a \"aaaa\">]>\n"
                         "<LMSDataContainerHeader><Element Name=\"&a;\"/></LMSDataContainerHeader>");
    ADD_FAILURE() << "parsed";
  }
  catch (const kxXmlReader::cRefused& refused)
  {
    EXPECT_STREQ(refused.what(), "the metadata declares a document type (line 1)");
  }
}

// The converter answers the readable images of a cut file and fails the
// lost one clearly, leaving nothing behind.
TEST(kxLifFormatTest, ConverterFailsLostImageClearly)
{
  if (!HasSample("xz-example.lif"))
    GTEST_SKIP() << "no test data at " << LifFolder();
  const std::string folder = kxTestSandbox::MakeFolder("lifcut");
  std::string bytes = ReadBytes(LifFolder() + "xz-example.lif");
  bytes.resize(1700000);
  WriteBytes(folder + "cut.lif", bytes);
  const kxConverterRun describe = kxConverterRun::Run({"-d", "-l", "none", "-i", folder + "cut.lif"});
  ASSERT_EQ(kxAnswerReader::Read(describe.mOutput).at(0).mImages.size(), 3u) << describe.mOutput;
  const kxConverterRun run =
    kxConverterRun::Run({"--convert", "-i", folder + "cut.lif", "-o", folder + "xz.vxf", "--image", "2"});
  EXPECT_EQ(run.mExitCode, 1);
  EXPECT_NE(run.mOutput.find("warning image incomplete: the file is cut short: 199725 of 524288 bytes"),
            std::string::npos)
    << run.mOutput;
  // Planes counted from 1: the 391st of 512 is the first lost.
  EXPECT_NE(kxConverterRun::GetLastLine(run.mOutput)
              .find("plane z=391, c=1, t=1 is missing (the file is cut short)"),
            std::string::npos)
    << run.mOutput;
  EXPECT_EQ(kxListTestFolder(folder), (std::set<std::string>{"cut.lif"}));
}
