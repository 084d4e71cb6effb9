// Reading LIF images: the planes of the sample against the pixels its
// source publishes, and small written files for each layout the reader
// maps (colour samples, 12-bit, XZY, wavelength sweeps, mosaics).

#include <sys/stat.h>

#include <cstring>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "kxLifFormat.h"
#include "kxTestLifWriter.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"

namespace
{
using cWriter = kxTestLifWriter;

std::vector<uint8_t> ReadLifPlane(kxImageSource& source, uint64_t t, uint64_t c, uint64_t z)
{
  const kxImageGeometry& geometry = source.GetGeometry();
  std::vector<uint8_t> plane(geometry.mSizeX * geometry.mSizeY * kxGetElementSize(geometry.mType));
  source.ReadRows(t, c, z, 0, geometry.mSizeY, plane.data());
  return plane;
}

// The rows of an 8-bit TIFF, read with libtiff.
std::vector<uint8_t> ReadTiff(const std::string& path, uint32_t& width, uint32_t& height)
{
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff)
    return {};
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  for (uint32_t row = 0; row < height; ++row)
    TIFFReadScanline(tiff, pixels.data() + static_cast<size_t>(row) * width, row);
  TIFFClose(tiff);
  return pixels;
}

std::unique_ptr<kxImageSource> WriteAndOpen(const cWriter& writer, int64_t image = 0)
{
  const std::string path = kxTestSandbox::MakeFolder("lif") + "written.lif";
  writer.Write(path);
  return kxLifFormat::Open(path, image, nullptr);
}

cWriter::cDimension Axis(int id, uint64_t elements, uint64_t bytesInc, double length = 0)
{
  cWriter::cDimension dimension;
  dimension.mId = id;
  dimension.mElements = elements;
  dimension.mBytesInc = bytesInc;
  dimension.mLength = length;
  return dimension;
}
} // namespace

// Time t of channel c of the XZT scan is one XZ plane: its z rows of one
// row each, byte for byte the plane the file's source publishes.
TEST(kxLifImageSourceTest, LineScanPlanesEqualThePublishedPlanes)
{
  const std::string folder = kxTestSandbox::GetTestDataFolder() + "lif/";
  struct stat info;
  if (stat((folder + "xz-example.lif").c_str(), &info) != 0)
    GTEST_SKIP() << "no test data at " << folder;
  std::unique_ptr<kxImageSource> source = kxLifFormat::Open(folder + "xz-example.lif", 0, nullptr);
  ASSERT_EQ(source->GetGeometry().mSizeY, 1u);
  for (auto [c, t, name] : {std::tuple<uint64_t, uint64_t, const char*>{0, 0, "c0t0"}, {1, 8, "c1t8"}})
  {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> expected =
      ReadTiff(folder + "xz-example_expected_" + std::string(name) + ".tif", width, height);
    ASSERT_EQ(width, 128u);
    ASSERT_EQ(height, source->GetGeometry().mSizeZ);
    std::vector<uint8_t> plane;
    for (uint64_t z = 0; z < height; ++z)
    {
      std::vector<uint8_t> row = ReadLifPlane(*source, t, c, z);
      plane.insert(plane.end(), row.begin(), row.end());
    }
    EXPECT_TRUE(plane == expected) << name;
  }
}

// Colour samples stored blue first come out red, green, blue.
TEST(kxLifImageSourceTest, ColourSamplesComeOutRedGreenBlue)
{
  cWriter writer;
  cWriter::cImage image;
  image.mChannels = {{8, "", 0, 3}, {8, "", 1, 2}, {8, "", 2, 1}};
  image.mDimensions = {Axis(1, 2, 3)};
  image.mPixels = {10, 20, 30, 11, 21, 31};
  writer.mImages = {image};
  std::unique_ptr<kxImageSource> source = WriteAndOpen(writer);
  const kxImageGeometry& geometry = source->GetGeometry();
  ASSERT_EQ(geometry.mSizeC, 3u);
  EXPECT_EQ(ReadLifPlane(*source, 0, 0, 0), (std::vector<uint8_t>{30, 31}));
  EXPECT_EQ(ReadLifPlane(*source, 0, 1, 0), (std::vector<uint8_t>{20, 21}));
  EXPECT_EQ(ReadLifPlane(*source, 0, 2, 0), (std::vector<uint8_t>{10, 11}));
  EXPECT_EQ(geometry.mChannels[0].mName, "Red");
  EXPECT_EQ(geometry.mChannels[2].mColor, "#0000FF");
}

// Twelve significant bits in 16-bit samples stay as stored.
TEST(kxLifImageSourceTest, TwelveBitSamplesStayAsStored)
{
  cWriter writer;
  cWriter::cImage image;
  image.mChannels = {{12, "Red", 0, 0}};
  image.mDimensions = {Axis(1, 2, 2)};
  image.mPixels = {0xFF, 0x0F, 0x23, 0x01};
  writer.mImages = {image};
  std::unique_ptr<kxImageSource> source = WriteAndOpen(writer);
  ASSERT_EQ(source->GetGeometry().mType, kxElementType::UInt16);
  std::vector<uint8_t> plane = ReadLifPlane(*source, 0, 0, 0);
  uint16_t values[2];
  std::memcpy(values, plane.data(), sizeof values);
  EXPECT_EQ(values[0], 4095);
  EXPECT_EQ(values[1], 0x123);
}

// An XZY scan stores XZ planes one Y after another; plane z of the volume
// gathers row z of each.
TEST(kxLifImageSourceTest, XzyScanIsReadAsVolume)
{
  cWriter writer;
  cWriter::cImage image;
  image.mChannels = {{8, "Gray", 0, 0}};
  image.mDimensions = {Axis(1, 2, 1), Axis(3, 3, 2), Axis(2, 2, 6)};
  for (uint8_t value = 0; value < 12; ++value)
    image.mPixels.push_back(value);
  writer.mImages = {image};
  std::unique_ptr<kxImageSource> source = WriteAndOpen(writer);
  const kxImageGeometry& geometry = source->GetGeometry();
  ASSERT_EQ(geometry.mSizeX, 2u);
  ASSERT_EQ(geometry.mSizeY, 2u);
  ASSERT_EQ(geometry.mSizeZ, 3u);
  EXPECT_EQ(ReadLifPlane(*source, 0, 0, 1), (std::vector<uint8_t>{2, 3, 8, 9}));
}

// Sweeps become channels after each of the file's channels, named by
// their wavelength; a negative Z length gives its magnitude and keeps the
// planes in the file's order.
TEST(kxLifImageSourceTest, WavelengthSweepsBecomeChannels)
{
  cWriter writer;
  cWriter::cImage image;
  image.mChannels = {{8, "Green", 0, 0}, {8, "Red", 2, 0}};
  cWriter::cDimension emission = Axis(5, 3, 4, 20e-9);
  emission.mOrigin = 500e-9;
  image.mDimensions = {Axis(1, 2, 1, 1e-6), emission, Axis(3, 2, 12, -3e-6)};
  for (uint8_t value = 0; value < 24; ++value)
    image.mPixels.push_back(value);
  writer.mImages = {image};
  std::unique_ptr<kxImageSource> source = WriteAndOpen(writer);
  const kxImageGeometry& geometry = source->GetGeometry();
  ASSERT_EQ(geometry.mSizeC, 6u);
  EXPECT_EQ(geometry.mChannels[1].mName, "Green Em 510 nm");
  EXPECT_EQ(geometry.mChannels[3].mName, "Red Em 500 nm");
  EXPECT_EQ(geometry.mChannels[3].mColor, "#FF0000");
  EXPECT_DOUBLE_EQ(geometry.mVoxelSizeX, 1);
  EXPECT_DOUBLE_EQ(geometry.mVoxelSizeZ, 3);
  EXPECT_EQ(ReadLifPlane(*source, 0, 2, 0), (std::vector<uint8_t>{8, 9}));
  EXPECT_EQ(ReadLifPlane(*source, 0, 4, 1), (std::vector<uint8_t>{18, 19}));
}

// Tiles the file records no positions for lie side by side, and the image
// says so first, then why.
TEST(kxLifImageSourceTest, TilesWithoutPositionsLieSideBySide)
{
  cWriter writer;
  cWriter::cImage image;
  image.mChannels = {{8, "Gray", 0, 0}};
  image.mDimensions = {Axis(1, 2, 1), Axis(10, 3, 2)};
  image.mPixels = {1, 2, 3, 4, 5, 6};
  writer.mImages = {image};
  const std::string path = kxTestSandbox::MakeFolder("lif") + "tiles.lif";
  writer.Write(path);
  EXPECT_EQ(kxLifFormat::Describe(path).at(0).mWarnings,
            std::vector<std::string>{
              "the 3 tiles are laid side by side, as the file records no positions for them"});
  std::unique_ptr<kxImageSource> source = kxLifFormat::Open(path, 0, nullptr);
  EXPECT_EQ(ReadLifPlane(*source, 0, 0, 0), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

// Tiles without stage positions lie side by side: a count that no mosaic
// side holds is refused before a placement is made for each, so that a
// claim of 2^40 tiles of no bytes costs no memory.
TEST(kxLifImageSourceTest, RefusesMoreTilesThanAMosaicSideHolds)
{
  cWriter writer;
  cWriter::cImage image;
  image.mChannels = {{8, "Gray", 0, 0}};
  image.mDimensions = {Axis(1, 2, 1), Axis(10, 1ull << 40, 0)};
  image.mPixels = {1, 2};
  writer.mImages = {image};
  try
  {
    WriteAndOpen(writer);
    ADD_FAILURE() << "opened";
  }
  catch (const std::runtime_error& error)
  {
    EXPECT_NE(std::string(error.what()).find("its mosaic is larger than 16777216 pixels a side"),
              std::string::npos)
      << error.what();
  }
}

struct cUnsupportedAxisRow
{
  const char* mName;
  int mId;
  const char* mAxis;
};

using kxLifUnsupportedAxisTest = testing::TestWithParam<cUnsupportedAxisRow>;

// An image without a name is named by its number, counted from 1, and an
// axis the reader cannot convert by what it is, its LIF id after.
TEST_P(kxLifUnsupportedAxisTest, NamesTheImageByItsNumberAndTheAxisByItsKind)
{
  cWriter writer;
  cWriter::cImage image;
  image.mChannels = {{8, "Gray", 0, 0}};
  image.mDimensions = {Axis(1, 2, 1)};
  image.mPixels = {1, 2};
  writer.mImages = {image, image};
  writer.mImages[1].mName = "";
  writer.mImages[1].mDimensions.push_back(Axis(GetParam().mId, 2, 2));
  writer.mImages[1].mPixels = {1, 2, 3, 4};
  try
  {
    WriteAndOpen(writer, 1);
    ADD_FAILURE() << "opened";
  }
  catch (const std::runtime_error& error)
  {
    EXPECT_EQ(std::string(error.what()),
              std::string("image 2 cannot be read: ") + GetParam().mAxis + " is not supported");
  }
}

INSTANTIATE_TEST_SUITE_P(
  Axes, kxLifUnsupportedAxisTest,
  testing::Values(cUnsupportedAxisRow{"Rotation", 6, "the rotation axis (LIF dimension 6)"},
                  cUnsupportedAxisRow{"TimeSlices", 8, "the axis of time slices (LIF dimension 8)"},
                  cUnsupportedAxisRow{"Unknown", 12, "an axis of unknown kind (LIF dimension 12)"}),
  kxTestRowName());

// Block sizes of 32 bits (version 1) and a version newer than the reader
// knows both read.
TEST(kxLifImageSourceTest, ReadsEveryContainerVersion)
{
  for (int version : {1, 2, 5})
  {
    cWriter writer;
    writer.mVersion = version;
    cWriter::cImage image;
    image.mChannels = {{8, "Gray", 0, 0}};
    image.mDimensions = {Axis(1, 2, 1), Axis(2, 2, 2)};
    image.mPixels = {1, 2, 3, 4};
    writer.mImages = {image, image};
    writer.mImages[1].mPixels = {5, 6, 7, 8};
    EXPECT_EQ(ReadLifPlane(*WriteAndOpen(writer, 1), 0, 0, 0), (std::vector<uint8_t>{5, 6, 7, 8}))
      << "version " << version;
  }
}

namespace
{
struct cMosaicCase
{
  const char* mName;
  const char* mFlags;
  // Stage position of the second tile in micrometres; the first is at 0, 0.
  double mSecondX, mSecondY;
  uint64_t mWidth, mHeight;
  std::vector<uint8_t> mMosaic;
};

using kxLifMosaicTest = testing::TestWithParam<cMosaicCase>;
} // namespace

// Two 2 x 2 tiles of 1 µm pixels, the second (5 6 / 7 8) laid over the
// first (1 2 / 3 4) where they overlap.
TEST_P(kxLifMosaicTest, TilesAreComposedAtTheirPositions)
{
  const cMosaicCase& row = GetParam();
  cWriter writer;
  cWriter::cImage image;
  image.mChannels = {{8, "Gray", 0, 0}};
  image.mDimensions = {Axis(1, 2, 1, 1e-6), Axis(2, 2, 2, 1e-6), Axis(10, 2, 4)};
  image.mAttachments =
    "<Attachment Name=\"TileScanInfo\" " + std::string(row.mFlags) +
    "><Tile FieldX=\"0\" FieldY=\"0\" PosX=\"0\" PosY=\"0\"/><Tile FieldX=\"1\" FieldY=\"0\" "
    "PosX=\"" +
    std::to_string(row.mSecondX * 1e-6) + "\" PosY=\"" + std::to_string(row.mSecondY * 1e-6) +
    "\"/></Attachment>";
  image.mPixels = {1, 2, 3, 4, 5, 6, 7, 8};
  writer.mImages = {image};
  std::unique_ptr<kxImageSource> source = WriteAndOpen(writer);
  ASSERT_EQ(source->GetGeometry().mSizeX, row.mWidth);
  ASSERT_EQ(source->GetGeometry().mSizeY, row.mHeight);
  EXPECT_EQ(ReadLifPlane(*source, 0, 0, 0), row.mMosaic);
  // Band by band as the writer reads: one row at a time.
  std::vector<uint8_t> rows(row.mMosaic.size());
  for (uint64_t y = 0; y < row.mHeight; ++y)
    source->ReadRows(0, 0, 0, y, 1, rows.data() + y * row.mWidth);
  EXPECT_EQ(rows, row.mMosaic);
}

INSTANTIATE_TEST_SUITE_P(
  Placements, kxLifMosaicTest,
  testing::Values(
    cMosaicCase{"Overlap", "FlipX=\"0\" FlipY=\"0\" SwapXY=\"0\"", 1, 0, 3, 2, {1, 5, 6, 3, 7, 8}},
    cMosaicCase{"Gap", "", 3, 0, 5, 2, {1, 2, 0, 5, 6, 3, 4, 0, 7, 8}},
    cMosaicCase{"FlipX", "FlipX=\"1\"", 1, 0, 3, 2, {5, 6, 2, 7, 8, 4}},
    cMosaicCase{"FlipY", "FlipY=\"1\"", 0, 1, 2, 3, {5, 6, 7, 8, 3, 4}},
    cMosaicCase{"SwapXY", "SwapXY=\"1\"", 1, 0, 2, 3, {1, 2, 5, 6, 7, 8}}),
  kxTestRowName());

namespace
{
// Grid place (FieldX, FieldY) and stage position in micrometres of a tile.
using cTileRecord = std::tuple<int, int, double, double>;

// Writes and opens the tile scan "scan" of 2 x 2 tiles of 1 µm pixels, tile
// m holding 4m + 1 ... 4m + 4; opening and describing it warn `warnings`.
std::unique_ptr<kxImageSource> OpenTileScan(const std::vector<cTileRecord>& tiles,
                                            const std::string& flags,
                                            const std::vector<std::string>& warnings)
{
  cWriter writer;
  cWriter::cImage image;
  image.mName = "scan";
  image.mChannels = {{8, "Gray", 0, 0}};
  image.mDimensions = {Axis(1, 2, 1, 1e-6), Axis(2, 2, 2, 1e-6), Axis(10, tiles.size(), 4)};
  image.mAttachments = "<Attachment Name=\"TileScanInfo\" " + flags + ">";
  for (const auto& [fieldX, fieldY, x, y] : tiles)
    image.mAttachments += "<Tile FieldX=\"" + std::to_string(fieldX) + "\" FieldY=\"" +
                          std::to_string(fieldY) + "\" PosX=\"" + std::to_string(x * 1e-6) +
                          "\" PosY=\"" + std::to_string(y * 1e-6) + "\"/>";
  image.mAttachments += "</Attachment>";
  for (uint64_t i = 0; i < tiles.size() * 4; ++i)
    image.mPixels.push_back(static_cast<uint8_t>(i + 1));
  writer.mImages = {image};
  const std::string path = kxTestSandbox::MakeFolder("lif") + "scan.lif";
  writer.Write(path);
  std::vector<std::string> said;
  std::unique_ptr<kxImageSource> source =
    kxLifFormat::Open(path, 0, [&](const std::string& text) { said.push_back(text); });
  EXPECT_EQ(said, warnings);
  EXPECT_EQ(kxLifFormat::Describe(path).at(0).mWarnings, warnings);
  return source;
}

struct cStrayCase
{
  const char* mName;
  // Stage positions of the 2 x 2 tiles in micrometres.
  std::vector<std::pair<double, double>> mPositions;
  uint64_t mWidth, mHeight;
  // Pixel (x, y) of the mosaic and the value there.
  uint64_t mX, mY;
  uint8_t mValue;
  std::vector<std::string> mWarnings;
};

using kxLifStrayTileTest = testing::TestWithParam<cStrayCase>;
} // namespace

// A tile placed far outside the others, by damage or on purpose, stays in
// the mosaic, which warns of its spread.
TEST_P(kxLifStrayTileTest, FarTilesAreKeptAndWarnedOf)
{
  const cStrayCase& row = GetParam();
  // Grid places that say nothing: every tile at the first.
  std::vector<cTileRecord> tiles;
  for (const auto& [x, y] : row.mPositions)
    tiles.emplace_back(0, 0, x, y);
  std::unique_ptr<kxImageSource> source = OpenTileScan(tiles, "", row.mWarnings);
  ASSERT_EQ(source->GetGeometry().mSizeX, row.mWidth);
  ASSERT_EQ(source->GetGeometry().mSizeY, row.mHeight);
  const std::vector<uint8_t> plane = ReadLifPlane(*source, 0, 0, 0);
  EXPECT_EQ(plane[row.mY * row.mWidth + row.mX], row.mValue);
  if (row.mHeight < 4)
    return;
  // Tiles 0, 1, 3 and 4 make the 4 x 4 mosaic, tile 2 lies below it.
  EXPECT_EQ(std::vector<uint8_t>(plane.begin(), plane.begin() + 16),
            (std::vector<uint8_t>{1, 2, 5, 6, 3, 4, 7, 8, 13, 14, 17, 18, 15, 16, 19, 20}));
  const auto far = plane.end() - 8;
  EXPECT_EQ(std::vector<uint8_t>(far, plane.end()), (std::vector<uint8_t>{9, 10, 0, 0, 11, 12, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(
  Placements, kxLifStrayTileTest,
  testing::Values(cStrayCase{"TileAMetreOff",
                             {{0, 0}, {2, 0}, {0, 1e6}, {0, 2}, {2, 2}},
                             4,
                             1000002,
                             3,
                             3,
                             20,
                             {"tiles far apart: image \"scan\" spans 200000 times the area its tiles "
                              "cover, mostly empty; the tile farthest from the others "
                              "lies at x 0, y 1000000 (tile 3)"}},
                  cStrayCase{"TwoFieldsFarApart",
                             {{0, 0}, {2, 0}, {90000, 0}, {90002, 0}},
                             90004,
                             2,
                             90000,
                             1,
                             11,
                             {"tiles far apart: image \"scan\" spans 11250 times the area its tiles "
                              "cover, mostly empty; the tile farthest from the others "
                              "lies at x 90002, y 0 (tile 4)"}}),
  kxTestRowName());

namespace
{
struct cTileRecordCase
{
  const char* mName;
  const char* mFlags;
  std::vector<cTileRecord> mTiles;
  uint64_t mWidth, mHeight;
  std::vector<uint8_t> mMosaic;
  std::vector<std::string> mWarnings;
};

using kxLifTileRecordTest = testing::TestWithParam<cTileRecordCase>;

// The 2 x 2 grid of the intact scan, tile m holding 4m + 1 ... 4m + 4.
const std::vector<uint8_t> kGridMosaic = {1, 2, 9, 10, 3, 4, 11, 12, 5, 6, 13, 14, 7, 8, 15, 16};
const char* const kPlacedByGrid = " of image \"scan\" is placed by its place in the tile grid, as its "
                                  "recorded stage position is off the grid of the other tiles";
} // namespace

// A tile whose stage position and grid place disagree is placed by the one
// that agrees with the grid of the other tiles, with a warning; where no
// grid settles it, the stage positions place every tile.
TEST_P(kxLifTileRecordTest, PlacesByTheRecordTheOtherTilesAgreeWith)
{
  const cTileRecordCase& row = GetParam();
  std::unique_ptr<kxImageSource> source = OpenTileScan(row.mTiles, row.mFlags, row.mWarnings);
  ASSERT_EQ(source->GetGeometry().mSizeX, row.mWidth);
  ASSERT_EQ(source->GetGeometry().mSizeY, row.mHeight);
  EXPECT_EQ(ReadLifPlane(*source, 0, 0, 0), row.mMosaic);
}

INSTANTIATE_TEST_SUITE_P(
  Records, kxLifTileRecordTest,
  testing::Values(
    cTileRecordCase{
      "Intact", "", {{0, 0, 0, 0}, {0, 1, 0, 2}, {1, 0, 2, 0}, {1, 1, 2, 2}}, 4, 4, kGridMosaic, {}},
    cTileRecordCase{"PositionAMetreOff",
                    "",
                    {{0, 0, 0, 1e6}, {0, 1, 0, 2}, {1, 0, 2, 0}, {1, 1, 2, 2}},
                    4,
                    4,
                    kGridMosaic,
                    {"tile 1" + std::string(kPlacedByGrid)}},
    // Within a few pixels, but farther than a step may be.
    cTileRecordCase{"PositionAStepOff",
                    "",
                    {{0, 0, 0, 0}, {0, 1, 0, 2}, {1, 0, 2, 0}, {1, 1, 5, 2}},
                    4,
                    4,
                    kGridMosaic,
                    {"tile 4" + std::string(kPlacedByGrid)}},
    cTileRecordCase{
      "GridPlaceDamaged",
      "",
      {{0, 0, 0, 0}, {0, 1, 0, 2}, {5, 0, 2, 0}, {1, 1, 2, 2}},
      4,
      4,
      kGridMosaic,
      {"tile 3 of image \"scan\" is placed by its recorded stage position, as its place in the tile "
       "grid disagrees with its position on the grid of the other tiles"}},
    // FieldX goes with the stage's X, which runs along the image's Y.
    cTileRecordCase{"SwappedAxes",
                    "SwapXY=\"1\"",
                    {{0, 0, 1e6, 0}, {1, 0, 2, 0}, {0, 1, 0, 2}, {1, 1, 2, 2}},
                    4,
                    4,
                    kGridMosaic,
                    {"tile 1" + std::string(kPlacedByGrid)}},
    // Two tiles farther apart than a step: no grid says which is right.
    cTileRecordCase{"NothingSettlesIt",
                    "",
                    {{0, 0, 0, 0}, {1, 0, 8, 0}},
                    10,
                    2,
                    {1, 2, 0, 0, 0, 0, 0, 0, 5, 6, 3, 4, 0, 0, 0, 0, 0, 0, 7, 8},
                    {}}),
  kxTestRowName());
