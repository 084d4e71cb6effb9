// CZI pixels: planes against what the test reads and decodes itself from
// the samples' subblocks, mosaics composed on their scene, and the
// conversion of a sample read back from its .vxf.

#include "kxCziImageSource.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <zstd.h>

#include "kxConverterProtocol.h"
#include "kxConverterRun.h"
#include "kxCziFormat.h"
#include "kxCziTestFile.h"
#include "kxSourceTestFiles.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxVxfTestReader.h"

namespace
{
// Plane (t, c, z) of `source`, read in bands of `rows` rows.
std::vector<uint16_t> ReadPlane(kxImageSource& source, uint64_t t, uint64_t c, uint64_t z,
                                uint64_t rows = 16)
{
  const kxImageGeometry& geometry = source.GetGeometry();
  std::vector<uint16_t> plane(geometry.mSizeX * geometry.mSizeY);
  for (uint64_t row = 0; row < geometry.mSizeY; row += rows)
    source.ReadRows(t, c, z, row, std::min(rows, geometry.mSizeY - row),
                    plane.data() + row * geometry.mSizeX);
  return plane;
}

// Every plane of time point `t` in one block of 16-row reads, as the
// writer asks for a slab.
std::vector<std::vector<uint16_t>> ReadTimePointInBlock(kxImageSource& source, uint64_t t)
{
  const kxImageGeometry& geometry = source.GetGeometry();
  std::vector<std::vector<uint16_t>> planes(geometry.mSizeZ,
                                            std::vector<uint16_t>(geometry.mSizeX * geometry.mSizeY));
  std::vector<kxImageSource::cRowRead> reads;
  for (uint64_t z = 0; z < geometry.mSizeZ; ++z)
    for (uint64_t row = 0; row < geometry.mSizeY; row += 16)
      reads.push_back({t, 0, z, row, std::min<uint64_t>(16, geometry.mSizeY - row),
                       planes[z].data() + row * geometry.mSizeX});
  source.ReadBlock(reads, kxRunOnTestThreads);
  return planes;
}

TEST(kxCziImageSourceTest, ZstdPlanesEqualTheirSubblocksDecodedByLibzstd)
{
  const std::string name = "CellDivision_T3_Z6_CH1_X300_Y200_DCV_ZSTD.czi";
  if (!kxCziTestFile::HasSample(name))
    GTEST_SKIP();
  auto source = kxCziFormat::Open(kxCziTestFile::GetSample(name), 0, nullptr);
  const std::vector<kxCziTestSubblock> subblocks =
    kxCziTestFile::ReadSubblocks(kxCziTestFile::GetSample(name));
  ASSERT_EQ(subblocks.size(), 18u);
  for (const kxCziTestSubblock& subblock : subblocks)
  {
    ASSERT_EQ(subblock.mCompression, 6);
    const std::string pixels = kxCziTestFile::DecodeZstd(subblock, 2);
    const std::vector<uint16_t> plane = ReadPlane(*source, subblock.Get("T"), 0, subblock.Get("Z"));
    ASSERT_EQ(pixels.size(), plane.size() * 2);
    EXPECT_EQ(std::memcmp(plane.data(), pixels.data(), pixels.size()), 0)
      << "T " << subblock.Get("T") << " Z " << subblock.Get("Z");
  }
  // The same decoded on several threads, a block of reads at a time.
  auto blocks = kxCziFormat::Open(kxCziTestFile::GetSample(name), 0, nullptr);
  for (uint64_t t = 0; t < 3; ++t)
  {
    const std::vector<std::vector<uint16_t>> planes = ReadTimePointInBlock(*blocks, t);
    for (uint64_t z = 0; z < planes.size(); ++z)
      EXPECT_EQ(planes[z], ReadPlane(*source, t, 0, z)) << "T " << t << " Z " << z;
  }
  // Each subblock decoded once, by the runner's threads.
  const kxImageSource::cDecodeCounts counts = blocks->GetDecodeCounts();
  EXPECT_EQ(counts.mOnWorkers, subblocks.size()) << "subblocks decoded on the runner's threads";
  EXPECT_EQ(counts.mOnReadingThread, 0u) << "subblocks left to the reading thread";
}

// Scene `scene` of the mosaic sample painted from its subblocks in directory
// order, for plane (t, c, z).
std::vector<uint16_t> PaintScene(const std::vector<kxCziTestSubblock>& subblocks, int scene, int t, int c,
                                 int z, const kxImageGeometry& geometry)
{
  int64_t left = INT64_MAX;
  int64_t top = INT64_MAX;
  for (const kxCziTestSubblock& subblock : subblocks)
    if (subblock.Get("S") == scene)
    {
      left = std::min<int64_t>(left, subblock.Get("X"));
      top = std::min<int64_t>(top, subblock.Get("Y"));
    }
  std::vector<uint16_t> plane(geometry.mSizeX * geometry.mSizeY);
  for (const kxCziTestSubblock& subblock : subblocks)
  {
    if (subblock.Get("S") != scene || subblock.Get("T") != t || subblock.Get("C") != c ||
        subblock.Get("Z") != z)
      continue;
    const int width = subblock.mDimensions.at("X").mSize;
    for (int y = 0; y < subblock.mDimensions.at("Y").mSize; ++y)
      std::memcpy(&plane[(subblock.Get("Y") - top + y) * geometry.mSizeX + subblock.Get("X") - left],
                  subblock.mData.data() + 2 * y * width, 2 * width);
  }
  return plane;
}

TEST(kxCziImageSourceTest, ComposesEachSceneFromItsTiles)
{
  const std::string name = "S3_1Pos_2Mosaic_T2Z3_CH2_sm.czi";
  if (!kxCziTestFile::HasSample(name))
    GTEST_SKIP();
  const std::vector<kxCziTestSubblock> subblocks =
    kxCziTestFile::ReadSubblocks(kxCziTestFile::GetSample(name));
  for (int scene = 0; scene < 3; ++scene)
  {
    auto source = kxCziFormat::Open(kxCziTestFile::GetSample(name), scene, nullptr);
    for (int t = 0; t < 2; ++t)
      for (int c = 0; c < 2; ++c)
        for (int z = 0; z < 3; ++z)
          ASSERT_EQ(ReadPlane(*source, t, c, z, 7),
                    PaintScene(subblocks, scene, t, c, z, source->GetGeometry()))
            << "scene " << scene << " t " << t << " c " << c << " z " << z;
  }
}

TEST(kxCziImageSourceTest, LaterTilesWinAndPyramidLevelsAreSkipped)
{
  kxCziTestFile file;
  // Two 3 x 2 tiles overlapping in one column, a gap row below the first,
  // and a pyramid level over both that must not be read.
  file.mSubblocks.push_back(
    kxCziTestFile::MakeSubblock(-2, 5, 3, 2, std::string("\1\0\2\0\3\0\4\0\5\0\6\0", 12)));
  file.mSubblocks.push_back(
    kxCziTestFile::MakeSubblock(0, 6, 3, 2, std::string("\7\0\10\0\11\0\12\0\13\0\14\0", 12)));
  kxCziTestSubblock pyramid = kxCziTestFile::MakeSubblock(-2, 5, 5, 3, std::string(4, '\77'));
  pyramid.mDimensions["X"].mStoredSize = 2;
  pyramid.mDimensions["Y"].mStoredSize = 1;
  file.mSubblocks.push_back(pyramid);
  const std::string path = kxTestSandbox::MakeFolder("overlap") + "overlap.czi";
  kxCziTestFile::Save(path, file.Write());
  auto source = kxCziFormat::Open(path, 0, nullptr);
  ASSERT_EQ(source->GetGeometry().mSizeX, 5u);
  ASSERT_EQ(source->GetGeometry().mSizeY, 3u);
  EXPECT_EQ(ReadPlane(*source, 0, 0, 0, 2),
            (std::vector<uint16_t>{1, 2, 3, 0, 0, 4, 5, 7, 8, 9, 0, 0, 10, 11, 12}));
}

// Tiles of one column taller than the bands of the reader's index: a read
// across two bands sees each tile once, in the file's order.
TEST(kxCziImageSourceTest, LaterTilesWinAcrossIndexBands)
{
  auto column = [](int32_t y, int32_t height, char value) {
    std::string data;
    for (int32_t row = 0; row < height; ++row)
      data += std::string{value, '\0'};
    return kxCziTestFile::MakeSubblock(0, y, 1, height, data);
  };
  kxCziTestFile file;
  file.mSubblocks = {column(250, 200, 3), column(0, 400, 1), column(240, 10, 5)};
  const std::string path = kxTestSandbox::MakeFolder("bands") + "bands.czi";
  kxCziTestFile::Save(path, file.Write());
  auto source = kxCziFormat::Open(path, 0, nullptr);
  const std::vector<uint16_t> plane = ReadPlane(*source, 0, 0, 0, 100);
  ASSERT_EQ(plane.size(), 450u);
  for (uint64_t row = 0; row < plane.size(); ++row)
    ASSERT_EQ(plane[row], row >= 240 && row < 250 ? 5 : row < 400 ? 1 : 3) << "row " << row;
}

TEST(kxCziImageSourceTest, ReadsBgrAsRedGreenBlue)
{
  kxCziTestFile file;
  // Two Bgr24 pixels: (B, G, R) = (1, 2, 3) and (4, 5, 6).
  file.mSubblocks.push_back(kxCziTestFile::MakeSubblock(0, 0, 2, 1, std::string("\1\2\3\4\5\6", 6), 3));
  const std::string path = kxTestSandbox::MakeFolder("bgr") + "bgr.czi";
  kxCziTestFile::Save(path, file.Write());
  auto source = kxCziFormat::Open(path, 0, nullptr);
  ASSERT_EQ(source->GetGeometry().mSizeC, 3u);
  const uint8_t expected[3][2] = {{3, 6}, {2, 5}, {1, 4}};
  for (uint64_t c = 0; c < 3; ++c)
  {
    uint8_t row[2] = {0, 0};
    source->ReadRows(0, c, 0, 0, 1, row);
    EXPECT_EQ(row[0], expected[c][0]) << "channel " << c;
    EXPECT_EQ(row[1], expected[c][1]) << "channel " << c;
  }
}

// A Gray16 tile of `width` x `height` at (x, y) with values of its own,
// stored as `compression` (0 none, 5 zstd0, 6 zstd1 hi/lo packed, 7 zstd1
// unpacked); `plain` gets the same tile uncompressed.
kxCziTestSubblock MakeTile(int32_t x, int32_t y, int32_t width, int32_t height, int compression,
                           std::vector<kxCziTestSubblock>& plain)
{
  std::string data;
  for (int32_t i = 0; i < width * height; ++i)
  {
    const uint16_t value = static_cast<uint16_t>((x * 7919 + y * 131 + i * 257) & 0xFFFF);
    data += std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  }
  plain.push_back(kxCziTestFile::MakeSubblock(x, y, width, height, data));
  kxCziTestSubblock tile = plain.back();
  if (compression == 0)
    return tile;
  std::string header;
  std::string input = data;
  if (compression == 6)
  {
    header = std::string("\3\1\1", 3);
    const std::size_t half = data.size() / 2;
    for (std::size_t i = 0; i < half; ++i)
    {
      input[i] = data[2 * i];
      input[half + i] = data[2 * i + 1];
    }
  }
  else if (compression == 7)
    header = std::string("\1", 1);
  std::string frame(ZSTD_compressBound(input.size()), '\0');
  frame.resize(ZSTD_compress(&frame[0], frame.size(), input.data(), input.size(), 1));
  tile.mCompression = compression == 5 ? 5 : 6;
  tile.mData = header + frame;
  return tile;
}

// Overlapping tiles of every storage, a tall one among them, a small one
// under larger later ones, and gaps: a block of reads places each pixel of
// the latest tile over it, whether the block holds the whole plane or
// crosses its tiles part way.
TEST(kxCziImageSourceTest, BlocksPlaceTheLatestTileOfEveryStorage)
{
  std::vector<kxCziTestSubblock> plain;
  kxCziTestFile file;
  file.mSubblocks = {MakeTile(20, 30, 6, 6, 5, plain),   MakeTile(0, 0, 24, 300, 6, plain),
                     MakeTile(16, 20, 24, 40, 5, plain), MakeTile(30, 100, 10, 40, 0, plain),
                     MakeTile(10, 50, 10, 70, 7, plain), MakeTile(12, 52, 4, 4, 6, plain)};
  const std::string path = kxTestSandbox::MakeFolder("tiles") + "tiles.czi";
  kxCziTestFile::Save(path, file.Write());
  auto source = kxCziFormat::Open(path, 0, nullptr);
  const kxImageGeometry& geometry = source->GetGeometry();
  ASSERT_EQ(geometry.mSizeX, 40u);
  ASSERT_EQ(geometry.mSizeY, 300u);
  const std::vector<uint16_t> expected = PaintScene(plain, 0, 0, 0, 0, geometry);
  EXPECT_EQ(ReadPlane(*source, 0, 0, 0), expected);
  // Tasks run last first: what a tile places must not hang on their order.
  auto runBackwards = [](std::size_t count, const std::function<void(std::size_t)>& task) {
    for (std::size_t i = count; i-- > 0;)
      task(i);
  };
  // Blocks of the whole plane, and of 64 rows: the tall tile then goes
  // through the cache, the others are decoded again for each block.
  for (const kxImageSource::cRunner& run :
       {kxImageSource::cRunner(kxRunOnTestThreads), kxImageSource::cRunner(runBackwards)})
    for (uint64_t blockRows : {uint64_t{300}, uint64_t{64}})
    {
      std::vector<uint16_t> plane(expected.size(), 0xFFFF);
      for (uint64_t first = 0; first < geometry.mSizeY; first += blockRows)
      {
        std::vector<kxImageSource::cRowRead> reads;
        for (uint64_t row = first; row < std::min(first + blockRows, geometry.mSizeY); row += 16)
          reads.push_back({0, 0, 0, row,
                           std::min<uint64_t>({16, geometry.mSizeY - row, first + blockRows - row}),
                           plane.data() + row * geometry.mSizeX});
        source->ReadBlock(reads, run);
      }
      EXPECT_EQ(plane, expected) << blockRows << " rows a block";
    }
}

struct cReadDamageCase
{
  const char* mName;
  // Bytes kept of the ZSTD sample (0: all), then mBytes written at mAt.
  uint64_t mCut;
  uint64_t mAt;
  const char* mBytes;
  const char* mError;
};

using kxCziReadDamageTest = testing::TestWithParam<cReadDamageCase>;

// The ZSTD sample's first subblock (T0 Z0) is at 514816, its zstd1 header
// at 514816 + 32 + 256 + 816, its frame three bytes further. A damaged
// header fails the source as it opens, a damaged frame as it is read.
TEST_P(kxCziReadDamageTest, NamesTheSubblock)
{
  const std::string name = "CellDivision_T3_Z6_CH1_X300_Y200_DCV_ZSTD.czi";
  if (!kxCziTestFile::HasSample(name))
    GTEST_SKIP();
  const cReadDamageCase& row = GetParam();
  const std::string path = kxCziTestFile::SaveDamaged(name, row.mCut, row.mAt, row.mBytes);
  const std::string error =
    kxCziTestFile::GetError([&] { ReadPlane(*kxCziFormat::Open(path, 0, nullptr), 0, 0, 0); });
  EXPECT_NE(error.find(row.mError), std::string::npos) << error;
  const std::string blockError =
    kxCziTestFile::GetError([&] { ReadTimePointInBlock(*kxCziFormat::Open(path, 0, nullptr), 0); });
  EXPECT_NE(blockError.find(row.mError), std::string::npos) << blockError;
}

constexpr uint64_t kHeaderAt = 514816 + 32 + 256 + 816;

INSTANTIATE_TEST_SUITE_P(
  Damages, kxCziReadDamageTest,
  testing::Values(cReadDamageCase{"ZstdFrame", 0, kHeaderAt + 3, "X",
                                  "subblock at byte 514816 is damaged: its zstd data"},
                  cReadDamageCase{"Zstd1Header", 0, kHeaderAt + 1, "X", "unknown chunk"},
                  cReadDamageCase{"SegmentId", 0, 514816, "X", "is not a ZISRAWSUBBLOCK segment"},
                  cReadDamageCase{"CutInSubblock", 530000, 0, "", "is cut short"}),
  kxTestRowName());

// A copy of sample `name` in a new sandbox folder with each of `writes`
// made; returns its path.
std::string SaveEdited(const std::string& name,
                       const std::vector<std::pair<uint64_t, std::string>>& writes)
{
  std::string bytes = kxReadWholeTestFile(kxCziTestFile::GetSample(name));
  for (const auto& [at, written] : writes)
    bytes.replace(at, written.size(), written);
  const std::string path = kxTestSandbox::MakeFolder("edited") + name;
  kxCziTestFile::Save(path, bytes);
  return path;
}

// The lines of `output` that begin "warning ", without it.
std::vector<std::string> GetWarningLines(const std::string& output)
{
  std::vector<std::string> warnings;
  const std::string mark = "warning ";
  for (size_t at = 0; at < output.size();)
  {
    const size_t end = std::min(output.find('\n', at), output.size());
    if (output.compare(at, mark.size(), mark) == 0)
      warnings.push_back(output.substr(at + mark.size(), end - at - mark.size()));
    at = end + 1;
  }
  return warnings;
}

struct cHeaderCase
{
  const char* mName;
  // Bytes written over the mosaic sample.
  std::vector<std::pair<uint64_t, std::string>> mWrites;
  // What converting its first scene warns, or the error it ends with.
  std::vector<std::string> mWarnings;
  const char* mError;
};

using kxCziHeaderCheckTest = testing::TestWithParam<cHeaderCase>;

// The place the description gives a tile is checked by the copy of its
// entry in its subblock's header: the damaged copy converts to the intact
// sample's pixels saying what it mended, or the image is refused saying why,
// and the description says so before the conversion; a tile is never moved
// in silence.
TEST_P(kxCziHeaderCheckTest, ConvertsTheIntactPixelsOrFails)
{
  const std::string name = "S3_1Pos_2Mosaic_T2Z3_CH2_sm.czi";
  if (!kxCziTestFile::HasSample(name))
    GTEST_SKIP();
  const cHeaderCase& row = GetParam();
  const std::string folder = kxTestSandbox::MakeFolder("header-check");
  const std::string edited = SaveEdited(name, row.mWrites);
  std::vector<kxConverterRun> runs;
  for (const std::string& input : {kxCziTestFile::GetSample(name), edited})
    runs.push_back(kxConverterRun::Run(
      {"--convert", "-i", input, "-o", folder + std::to_string(runs.size()) + ".vxf", "--image", "0"},
      120));
  ASSERT_EQ(runs[0].mExitCode, 0) << runs[0].mOutput << runs[0].mError;
  const std::vector<std::string> described = kxCziFormat::Describe(edited).at(0).mWarnings;
  if (*row.mError)
  {
    const std::string refusal = "image TR1 cannot be read: " + std::string(row.mError);
    EXPECT_EQ(described,
              std::vector<std::string>{kxConverterProtocol::FormatUnreadableImageText(refusal)});
    EXPECT_NE(runs[1].mExitCode, 0);
    EXPECT_EQ(kxConverterRun::GetLastLine(runs[1].mOutput), "error " + edited + ": " + refusal);
    EXPECT_EQ(kxListTestFolder(folder), std::set<std::string>{"0.vxf"});
    return;
  }
  EXPECT_EQ(described, row.mWarnings);
  ASSERT_EQ(runs[1].mExitCode, 0) << runs[1].mOutput << runs[1].mError;
  EXPECT_EQ(GetWarningLines(runs[1].mOutput), row.mWarnings);
  const kxVxfTestLevel intact = kxReadVxfTestLevel(folder + "0.vxf", 0);
  const kxVxfTestLevel damaged = kxReadVxfTestLevel(folder + "1.vxf", 0);
  EXPECT_EQ(damaged.mShape, intact.mShape);
  EXPECT_TRUE(damaged.mValues == intact.mValues);
}

// The sample's subblock 1 (scene 0, M 0, at x 145) has its directory entry
// at 704, its file position at 710 and X start at 740; subblock 7 (M 1, at
// x 203) at 1856, 1862 and 1892; subblock 10 (M 1, at x 203, y 0) has its Y
// start at 2488 and its header's copy of it at 744520, of its Z and C
// indices (1 each) at 744540 and 744560. Scene 0 spans x 145
// to 440, y 0 to 122.
INSTANTIATE_TEST_SUITE_P(
  Damages, kxCziHeaderCheckTest,
  testing::Values(
    cHeaderCase{"YStartMovedWithinTheImage",
                {{2488, "\x08"}},
                {"a tile's recorded position was damaged and is restored from the file's second record: "
                 "subblock 10 lies at x 203, y 0, 64 x 64 as its own "
                 "header says and its tile's other subblocks bear out, not at x 203, y 8, 64 x 64"},
                ""},
    cHeaderCase{"TwoTilesSwapped",
                {{740, "\xcb"}, {1892, "\x91"}},
                {"a tile's recorded position was damaged and is restored from the file's second record: "
                 "subblock 1 lies at x 145, y 0, 64 x 64 as its own "
                 "header says and its tile's other subblocks bear out, not at x 203, y 0, 64 x 64",
                 "a tile's recorded position was damaged and is restored from the file's second record: "
                 "subblock 7 lies at x 203, y 0, 64 x 64 as its own "
                 "header says and its tile's other subblocks bear out, not at x 145, y 0, 64 x 64"},
                ""},
    // The header's copy is the damaged one: the tile's subblocks of the
    // other planes lie where the directory puts it.
    cHeaderCase{"HeaderYStartMovedWithinTheImage", {{744520, "\x08"}}, {}, ""},
    cHeaderCase{"HeaderYStartOffTheImage", {{744520, "\x80"}}, {}, ""},
    // Its header's copy names another plane, one the image has not (Z 5)
    // or one another entry holds (C 0): that entry's own subblock bears it
    // out, so the copy is the damaged one.
    cHeaderCase{"HeaderZIndexOfNoPlane", {{744540, "\x05"}}, {}, ""},
    cHeaderCase{"HeaderCIndexOfAnotherTile", {{744560, std::string(1, '\0')}}, {}, ""},
    cHeaderCase{"FilePositionLedToAnotherTile",
                {{710, std::string("\x00\xf4\x0a", 3)}},
                {},
                "a tile's record was damaged and which tile it holds is unknown: subblock 1's own header "
                "gives x 203, y 0, 64 x 64, M 1, its directory entry x 145, y 0, 64 x 64, M 0"},
    cHeaderCase{"FilePositionsSwapped",
                {{710, std::string("\x00\xf4\x0a", 3)}, {1862, std::string("\x40\x24\x0a", 3)}},
                {},
                "a tile's record was damaged and which tile it holds is unknown: subblock 1's own header "
                "gives x 203, y 0, 64 x 64, M 1, its directory entry x 145, y 0, 64 x 64, M 0"}),
  kxTestRowName());

struct cOffImageCase
{
  const char* mName;
  // Where the directory puts the last tile.
  int32_t mX;
  // What the description warns, and opening the image again.
  const char* mWarning;
};

using kxCziOffImageTest = testing::TestWithParam<cOffImageCase>;

// A row of four single-plane tiles whose last one's directory entry is
// moved left of the first, its header's copy intact. Moved off the row's
// step, the other tiles bear out the header and the tile goes back; moved
// by one tile, the row is whole either way: nothing tells which record is
// right, and the directory's place stands, told.
TEST_P(kxCziOffImageTest, RestoresOrTellsTheDisagreement)
{
  const cOffImageCase& row = GetParam();
  kxCziTestFile file;
  file.mXml = "<ImageDocument><Metadata></Metadata></ImageDocument>";
  for (int32_t x = 0; x < 256; x += 64)
    file.mSubblocks.push_back(kxCziTestFile::MakeSubblock(x, 0, 64, 64, std::string(64 * 64 * 2, '\1')));
  std::string bytes = file.Write();
  // The directory, written last, holds the entry's last copy.
  const std::string place("X\0\0\0\xc0\0\0\0\x40\0\0\0", 12);
  const size_t at = bytes.rfind(place);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at + 4, 4, std::string(reinterpret_cast<const char*>(&row.mX), 4));
  const std::string path = kxTestSandbox::MakeFolder("off-image") + "row.czi";
  kxCziTestFile::Save(path, bytes);
  EXPECT_EQ(kxCziFormat::Describe(path).at(0).mWarnings, std::vector<std::string>{row.mWarning});
  std::vector<std::string> warnings;
  EXPECT_EQ(kxCziTestFile::GetError([&] {
              kxCziFormat::Open(path, 0, [&](const std::string& text) { warnings.push_back(text); });
            }),
            "");
  EXPECT_EQ(warnings, std::vector<std::string>{row.mWarning});
}

INSTANTIATE_TEST_SUITE_P(
  Rows, kxCziOffImageTest,
  testing::Values(cOffImageCase{"TwoTilesLeft", -128,
                                "a tile's recorded position was damaged and is restored from the file's "
                                "second record: subblock 4 lies at x 192, y 0, 64 x 64 as its own header "
                                "says and its plane's other tiles bear out, not at x -128, y 0, 64 x 64"},
                  cOffImageCase{
                    "OneTileLeft", -64,
                    "records disagree: subblock 4 lies at x -64, y 0, 64 x 64 as its directory entry "
                    "says, its own header at x 192, y 0, 64 x 64, and nothing else in the file "
                    "tells which is right; the directory's is used"}),
  kxTestRowName());

TEST(kxCziImageSourceTest, HoldsAtMostTheCompressedSubblocksOfABand)
{
  const std::string name = "CellDivision_T3_Z6_CH1_X300_Y200_DCV_ZSTD.czi";
  if (!kxCziTestFile::HasSample(name))
    GTEST_SKIP();
  auto source = kxCziFormat::Open(kxCziTestFile::GetSample(name), 0, nullptr);
  // Six planes' subblocks of 300 x 200 x 2 bytes in the cache; a subblock
  // decoded alone (its compressed bytes); the row buffer; sixteen task
  // buffers of a subblock's compressed and decoded bytes.
  const uint64_t subblock = 300 * 200 * 2;
  const uint64_t compressed = 2 * subblock + (1 << 20);
  EXPECT_EQ(source->GetReadMemoryBound(16),
            6 * subblock + compressed + 16 * 600 + 16 * (compressed + subblock));
  // Uncompressed subblocks are read row by row: the rows, and sixteen task
  // buffers of rows as stored.
  auto plain =
    kxCziFormat::Open(kxCziTestFile::GetSample("CellDivision_T3_Z5_CH2_X240_Y170.czi"), 0, nullptr);
  EXPECT_EQ(plain->GetReadMemoryBound(16), 16u * 240 * 2 + 16u * 240 * 170 * 2);
}

TEST(kxCziImageSourceTest, ConvertsASceneThroughTheConverter)
{
  const std::string name = "S3_1Pos_2Mosaic_T2Z3_CH2_sm.czi";
  if (!kxCziTestFile::HasSample(name))
    GTEST_SKIP();
  const std::string output = kxTestSandbox::MakeFolder("convert") + "tr2.vxf";
  const kxConverterRun run = kxConverterRun::Run(
    {"--convert", "-i", kxCziTestFile::GetSample(name), "-o", output, "--image", "2"}, 120);
  ASSERT_EQ(run.mExitCode, 0) << run.mOutput << run.mError;
  const kxVxfTestLevel level = kxReadVxfTestLevel(output, 0);
  ASSERT_EQ(level.mShape, (std::array<hsize_t, 5>{2, 2, 3, 237, 352}));
  EXPECT_NEAR(level.mVoxelSize[2], 1.6, 1e-6);
  const std::vector<kxCziTestSubblock> subblocks =
    kxCziTestFile::ReadSubblocks(kxCziTestFile::GetSample(name));
  auto source = kxCziFormat::Open(kxCziTestFile::GetSample(name), 2, nullptr);
  const std::vector<uint16_t> plane = PaintScene(subblocks, 2, 1, 1, 2, source->GetGeometry());
  for (hsize_t y = 0; y < 237; ++y)
    for (hsize_t x = 0; x < 352; ++x)
      ASSERT_EQ(level.At(1, 1, 2, y, x), plane[y * 352 + x]) << y << " " << x;
}
} // namespace
