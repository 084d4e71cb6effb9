// Pixel values read through the image-source seam, per element type and
// storage layout, and numbered series read through their layout text.

#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "kxImageSource.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxTestTiffWriter.h"

namespace
{
// Copies the bytes because an element inside a byte buffer need not be read through a T pointer
// legally. A double holds every 32-bit integer and every float exactly, so the tests can compare
// with plain equality.
template <typename T>
double Load(const uint8_t* element)
{
  T value;
  std::memcpy(&value, element, sizeof(T));
  return static_cast<double>(value);
}

// Element `index` of a band, as double.
double ElementAt(const std::vector<uint8_t>& data, kxElementType type, uint64_t index)
{
  // The index counts elements, not bytes: element 5 of a UInt16 band starts at byte 10.
  const uint8_t* element = data.data() + index * kxGetElementSize(type);
  switch (type)
  {
  case kxElementType::UInt8:
    return Load<uint8_t>(element);
  case kxElementType::Int8:
    return Load<int8_t>(element);
  case kxElementType::UInt16:
    return Load<uint16_t>(element);
  case kxElementType::Int16:
    return Load<int16_t>(element);
  case kxElementType::UInt32:
    return Load<uint32_t>(element);
  case kxElementType::Int32:
    return Load<int32_t>(element);
  case kxElementType::Float32:
    return Load<float>(element);
  }
  // Reached only by a type without a case above. With no default label, compilers that check enum
  // switches can point out a newly added type.
  return 0;
}

// One table row: how to write a file and what the source must report for it. The writer's mValue
// doubles as the expectation, and mStoredAt says which page and sample hold a given position, so
// the test needs no stored pixel data.
struct cLayoutRow
{
  const char* mName;
  kxTestTiffWriter mWriter;
  kxElementType mType;
  // Expected sizes Z, C, T.
  uint64_t mZ, mC, mT;
  // Page and sample of (z, c, t).
  std::function<std::pair<uint32_t, uint32_t>(uint64_t z, uint64_t c, uint64_t t)> mStoredAt;
};

// GoogleTest prints a parameter through this operator; without it a failing row would be shown as
// raw bytes.
std::ostream& operator<<(std::ostream& stream, const cLayoutRow& row)
{
  return stream << row.mName;
}

// Starts each row from a 37 x 23 image and lets the callback change the rest. The odd sizes are
// useful: a one-bit row takes 5 bytes with 3 bits unused, and 16 x 16 tiles need a 3 x 2 grid
// covering 48 x 32, so padding must be skipped on both axes.
kxTestTiffWriter Writer(std::function<void(kxTestTiffWriter&)> change)
{
  kxTestTiffWriter writer;
  writer.mWidth = 37;
  writer.mHeight = 23;
  change(writer);
  return writer;
}

// Page is z and sample is c. Time is ignored, so this mapping suits only rows with a single time
// point.
auto mPageZ = [](uint64_t z, uint64_t c, uint64_t) { return std::make_pair(uint32_t(z), uint32_t(c)); };

// Value formulas are chosen to fit the type yet expose a wrong reading: the int8 row runs from -66
// to 36, and uint16_deflate reaches 36022, which would turn negative if read as signed. Append new
// rows at the end, because OmeChannelsAndMissingPlanes picks the ome_xyctz row by its index, 16.
const cLayoutRow mLayoutRows[] = {
    {"uint8_strips", Writer([](kxTestTiffWriter&) {}), kxElementType::UInt8, 1, 1, 1, mPageZ},
    {"int8", Writer([](kxTestTiffWriter& w) { w.mSampleFormat = 2; w.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t) { return double(int(x) - int(y) * 3); }; }),
     kxElementType::Int8, 1, 1, 1, mPageZ},
    {"uint16_deflate", Writer([](kxTestTiffWriter& w) { w.mBits = 16; w.mCompression = 8; w.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t) { return x * 1000.0 + y; }; }),
     kxElementType::UInt16, 1, 1, 1, mPageZ},
    {"int16_lzw", Writer([](kxTestTiffWriter& w) { w.mBits = 16; w.mSampleFormat = 2; w.mCompression = 5; w.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t) { return -(x * 700.0 + y); }; }),
     kxElementType::Int16, 1, 1, 1, mPageZ},
    {"uint32_bigtiff", Writer([](kxTestTiffWriter& w) { w.mBits = 32; w.mBigTiff = true; w.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t) { return x * 100000.0 + y; }; }),
     kxElementType::UInt32, 1, 1, 1, mPageZ},
    {"int32", Writer([](kxTestTiffWriter& w) { w.mBits = 32; w.mSampleFormat = 2; w.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t) { return -(x * 100000.0 + y); }; }),
     kxElementType::Int32, 1, 1, 1, mPageZ},
    {"float32", Writer([](kxTestTiffWriter& w) { w.mBits = 32; w.mSampleFormat = 3; w.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t) { return x * 0.25 - y; }; }),
     kxElementType::Float32, 1, 1, 1, mPageZ},
    {"float64_narrowed", Writer([](kxTestTiffWriter& w) { w.mBits = 64; w.mSampleFormat = 3; w.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t) { return x * 0.5 - y * 1e3; }; }),
     kxElementType::Float32, 1, 1, 1, mPageZ},
    {"one_bit", Writer([](kxTestTiffWriter& w) { w.mBits = 1; w.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t) { return double((x * 7 + y) % 3 == 0); }; }),
     kxElementType::UInt8, 1, 1, 1, mPageZ},
    {"four_bit", Writer([](kxTestTiffWriter& w) { w.mBits = 4; w.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t) { return double((x + y) % 16); }; }),
     kxElementType::UInt8, 1, 1, 1, mPageZ},
    {"tiles_overhanging", Writer([](kxTestTiffWriter& w) { w.mTile = 16; w.mBits = 16; }), kxElementType::UInt16, 1, 1, 1, mPageZ},
    {"rgb_contiguous", Writer([](kxTestTiffWriter& w) { w.mSamples = 3; }), kxElementType::UInt8, 1, 3, 1, mPageZ},
    {"rgb_planar_strips", Writer([](kxTestTiffWriter& w) { w.mSamples = 3; w.mSeparate = true; }), kxElementType::UInt8, 1, 3, 1, mPageZ},
    {"rgb_planar_tiles", Writer([](kxTestTiffWriter& w) { w.mSamples = 3; w.mSeparate = true; w.mTile = 16; w.mCompression = 5; }),
     kxElementType::UInt8, 1, 3, 1, mPageZ},
    {"pages_are_z", Writer([](kxTestTiffWriter& w) { w.mPages = 4; w.mRowsPerStrip = 23; }), kxElementType::UInt8, 4, 1, 1, mPageZ},
    // ImageJ hyperstack: page = c + C * (z + Z * t).
    {"imagej_czt", Writer([](kxTestTiffWriter& w) { w.mPages = 12; w.mBits = 16; w.mDescription = "ImageJ=1.54f\nimages=12\nchannels=2\nslices=3\nframes=2\n"; }),
     kxElementType::UInt16, 3, 2, 2,
     [](uint64_t z, uint64_t c, uint64_t t) { return std::make_pair(uint32_t(c + 2 * (z + 3 * t)), 0u); }},
    // OME order XYCTZ: planes numbered c fastest, then t, then z.
    {"ome_xyctz", Writer([](kxTestTiffWriter& w) {
       // Six pages cover 3 z times 2 c times 1 t. With one time point the page is c + 2 * z, so z
       // = 2, c = 1 lies on page 5, the last.
       w.mPages = 6;
       w.mDescription = "<?xml version=\"1.0\"?><OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\">"
                        "<Image ID=\"Image:0\" Name=\"cells\"><Pixels ID=\"Pixels:0\" DimensionOrder=\"XYCTZ\" Type=\"uint8\" "
                        "SizeX=\"37\" SizeY=\"23\" SizeZ=\"3\" SizeC=\"2\" SizeT=\"1\">"
                        "<Channel ID=\"Channel:0:0\" Name=\"DAPI\" Color=\"65535\"/><Channel ID=\"Channel:0:1\" Name=\"GFP\"/>"
                        "<TiffData/></Pixels></Image></OME>";
     }),
     kxElementType::UInt8, 3, 2, 1, [](uint64_t z, uint64_t c, uint64_t) { return std::make_pair(uint32_t(c + 2 * z), 0u); }},
    // More one-row strips than the band cache of decoded strips holds: evicted bands are reused.
    {"bands_beyond_the_cache", Writer([](kxTestTiffWriter& w) { w.mPages = 2; w.mHeight = 300; w.mRowsPerStrip = 1; w.mBits = 16; w.mCompression = 8; w.mValue = [](uint32_t x, uint32_t y, uint32_t page, uint32_t) { return x + 40.0 * y + 20000.0 * page; }; }),
     kxElementType::UInt16, 2, 1, 1, mPageZ},
    // Big-endian samples of uncompressed strips, which are read past libtiff.
    {"uint16_big_endian", Writer([](kxTestTiffWriter& w) { w.mBits = 16; w.mBigEndian = true; w.mRowsPerStrip = 5; w.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t) { return x * 1000.0 + y; }; }),
     kxElementType::UInt16, 1, 1, 1, mPageZ},
    {"rgb_float64_big_endian", Writer([](kxTestTiffWriter& w) { w.mSamples = 3; w.mBits = 64; w.mSampleFormat = 3; w.mBigEndian = true; w.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t s) { return x * 0.5 - y * 1e3 + s * 1e5; }; }),
     kxElementType::Float32, 1, 3, 1, mPageZ},
};

// Holds no state; it ties the cLayoutRow parameter type to the suite name used by TEST_P and the
// instantiation below.
class kxImageSourceLayoutTest : public testing::TestWithParam<cLayoutRow>
{
};
} // namespace

// Writes the row's file, checks the reported geometry, then reads every plane in bands and
// compares each element with what the writer's formula gives for the stored page and sample.
TEST_P(kxImageSourceLayoutTest, ReadsStoredValuesInBands)
{
  const cLayoutRow& row = GetParam();
  std::string path = kxTestSandbox::MakeFolder(row.mName) + "image.tif";
  row.mWriter.Write(path);
  std::unique_ptr<kxImageSource> source = kxOpenImageSource(path, 0, "", nullptr);
  const kxImageGeometry& geometry = source->GetGeometry();
  // These are ASSERTs because the loops below size their buffers and limits from the geometry;
  // going on after a mismatch would compare the wrong elements.
  ASSERT_EQ(geometry.mType, row.mType);
  ASSERT_EQ(geometry.mSizeX, row.mWriter.mWidth);
  ASSERT_EQ(geometry.mSizeY, row.mWriter.mHeight);
  ASSERT_EQ(geometry.mSizeZ, row.mZ);
  ASSERT_EQ(geometry.mSizeC, row.mC);
  ASSERT_EQ(geometry.mSizeT, row.mT);
  ASSERT_EQ(geometry.mChannels.size(), row.mC);
  // Bands of up to 16 rows (the last one short), channels innermost: the
  // same rows are asked for once per channel, and pages are gone back to.
  const uint64_t bandRows = 16;
  for (uint64_t t = 0; t < row.mT; ++t)
    for (uint64_t z = 0; z < row.mZ; ++z)
      for (uint64_t first = 0; first < geometry.mSizeY; first += bandRows)
        for (uint64_t c = 0; c < row.mC; ++c)
        {
          // With 23 rows the bands hold 16 and 7 rows; with 300 rows there are 18 full bands and
          // one of 12.
          uint64_t count = std::min(bandRows, geometry.mSizeY - first);
          std::vector<uint8_t> band(count * geometry.mSizeX * kxGetElementSize(geometry.mType));
          source->ReadRows(t, c, z, first, count, band.data());
          auto [page, sample] = row.mStoredAt(z, c, t);
          for (uint64_t y = 0; y < count; ++y)
            for (uint64_t x = 0; x < geometry.mSizeX; ++x)
            {
              // The formula works in double, while a Float32 source returns rounded values.
              // Narrowing the expectation the same way keeps equality exact: a value such as 0.1
              // would otherwise never match.
              double expected = row.mWriter.mValue(uint32_t(x), uint32_t(first + y), page, sample);
              if (row.mType == kxElementType::Float32)
                expected = static_cast<float>(expected);
              ASSERT_EQ(ElementAt(band, geometry.mType, y * geometry.mSizeX + x), expected)
                  << "x=" << x << " y=" << first + y << " z=" << z << " c=" << c << " t=" << t;
            }
        }
  // Starts on the last valid row and asks for one more, so just the end of the range is wrong. The
  // null buffer means the range has to be rejected before anything is written.
  EXPECT_THROW(source->ReadRows(0, 0, 0, geometry.mSizeY - 1, 2, nullptr), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Layouts, kxImageSourceLayoutTest, testing::ValuesIn(mLayoutRows), kxTestRowName());

// JPEG is lossy, so this test bounds the average error instead of comparing single values as the
// layout table does.
TEST(kxImageSourceTest, JpegYCbCrReadsAsRgb)
{
  std::string path = kxTestSandbox::MakeFolder("ycbcr") + "photo.tif";
  kxTestTiffWriter writer;
  writer.mWidth = 64;
  writer.mHeight = 32;
  writer.mSamples = 3;
  writer.mRowsPerStrip = 16;
  writer.mCompression = 7;
  writer.mYCbCr = true;
  // Smooth ramps survive JPEG within a few levels.
  writer.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t sample) { return 40.0 + 2 * x + y + 30 * sample; };
  writer.Write(path);
  std::unique_ptr<kxImageSource> source = kxOpenImageSource(path, 0, "", nullptr);
  ASSERT_EQ(source->GetGeometry().mSizeC, 3u);
  std::vector<uint8_t> rows(16 * 64);
  // Sums absolute errors over 3 * 32 * 64 = 6144 samples. Neighbouring channels lie 30 apart in
  // the formula, so swapping the first and the last alone would give a mean of 40, far above the
  // limit of 3.
  double totalError = 0;
  for (uint32_t c = 0; c < 3; ++c)
    for (uint32_t first = 0; first < 32; first += 16)
    {
      source->ReadRows(0, c, 0, first, 16, rows.data());
      for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 64; ++x)
          totalError += std::fabs(rows[y * 64 + x] - writer.mValue(x, first + y, 0, c));
    }
  // Channels in the wrong order or undecoded YCbCr would be off by tens.
  EXPECT_LT(totalError / (3 * 32 * 64), 3.0);
}

// Checks the channel details taken from the OME description, and that a plane which the
// description promises but the file lacks fails by name when it is read, not when the file is
// opened.
TEST(kxImageSourceTest, OmeChannelsAndMissingPlanes)
{
  std::string folder = kxTestSandbox::MakeFolder("ome");
  // Index 16 is the ome_xyctz row. The copy can be changed without touching the shared table.
  kxTestTiffWriter writer = mLayoutRows[16].mWriter;
  // Only planes 0..3 exist; the description maps six.
  writer.mPages = 4;
  writer.Write(folder + "cells.ome.tif");
  std::unique_ptr<kxImageSource> source = kxOpenImageSource(folder + "cells.ome.tif", 0, "", nullptr);
  const kxImageGeometry& geometry = source->GetGeometry();
  EXPECT_EQ(geometry.mFormat, "OME-TIFF");
  EXPECT_EQ(geometry.mChannels[0].mName, "DAPI");
  // The description gives the colour as 65535, which is 0x0000FFFF. Taken as red, green, blue and
  // alpha bytes that is 0, 0, 255, 255, hence pure blue.
  EXPECT_EQ(geometry.mChannels[0].mColor, "#0000FF");
  // The GFP channel has no Color attribute, and that is reported as an empty string, not as a
  // default colour.
  EXPECT_EQ(geometry.mChannels[1].mColor, "");
  std::vector<uint8_t> band(geometry.mSizeX);
  // z = 1, c = 1 is plane 1 + 2 * 1 = 3, the last one present, so this read must succeed.
  source->ReadRows(0, 1, 1, 0, 1, band.data());
  try
  {
    // z = 2, c = 1 is plane 5, past the four pages written.
    source->ReadRows(0, 1, 2, 0, 1, band.data());
    FAIL() << "a missing plane must not read";
  }
  catch (const std::runtime_error& error)
  {
    // Matches only the start of the message, so the detail after the opening bracket is free to
    // change.
    EXPECT_EQ(std::string(error.what()).rfind("plane z=2, c=1, t=0 is missing (", 0), 0u) << error.what();
  }
  EXPECT_THROW(kxOpenImageSource(folder + "cells.ome.tif", 1, "", nullptr), std::runtime_error);
  EXPECT_THROW(kxOpenImageSource(folder + "none.tif", 0, "", nullptr), std::runtime_error);
}

namespace
{
// An empty list gives a root element without entries, which the no_entries case below relies on.
std::string Layout(const std::vector<std::string>& entries)
{
  std::string text = "<FileSeriesLayout>\n";
  for (const std::string& entry : entries)
    text += entry + "\n";
  return text + "</FileSeriesLayout>";
}

// Arguments come as z, c, t, whereas ReadRows takes t, c, z; x and y stay at 0 for all entries.
std::string Entry(const std::string& name, int z, int c, int t = 0)
{
  return "<ImageIndex name=\"" + name + "\" x=\"0\" y=\"0\" z=\"" + std::to_string(z) + "\" c=\"" +
         std::to_string(c) + "\" t=\"" + std::to_string(t) + "\"/>";
}

// Four 5 x 4 uint16 members whose values say which file they are.
std::string MakeSeries(const std::string& name)
{
  std::string folder = kxTestSandbox::MakeFolder(name);
  for (int file = 0; file < 4; ++file)
  {
    kxTestTiffWriter writer;
    writer.mWidth = 5;
    writer.mHeight = 4;
    writer.mBits = 16;
    // Counting files from 1 keeps m0 apart from zero fill. Row 3, column 4 of m2 holds 3000 + 30 +
    // 4 = 3034.
    writer.mValue = [file](uint32_t x, uint32_t y, uint32_t, uint32_t) { return 1000.0 * (file + 1) + 10 * y + x; };
    writer.Write(folder + "m" + std::to_string(file) + ".tif");
  }
  return folder;
}
} // namespace

// Three files span a 2 x 2 grid of z and c, which leaves one position empty. The series must open
// with one warning, read each member at its own position and return zeros for the gap.
TEST(kxSeriesImageSourceTest, FillsBlocksAndZeroFillsGaps)
{
  std::string folder = MakeSeries("series");
  // z 0..1 x c 0..1; position (z 1, c 0) is left empty, m3 is not named.
  std::string layout = Layout({Entry(folder + "m0.tif", 0, 0), Entry(folder + "m1.tif", 0, 1),
                               Entry(folder + "m2.tif", 1, 1)});
  std::vector<std::string> warnings;
  std::unique_ptr<kxImageSource> source = kxOpenImageSource(
      folder + "m0.tif", 0, layout, [&](const std::string& text) { warnings.push_back(text); });
  const kxImageGeometry& geometry = source->GetGeometry();
  EXPECT_EQ(geometry.mSizeZ, 2u);
  EXPECT_EQ(geometry.mSizeC, 2u);
  EXPECT_EQ(geometry.mFormat, "TIFF (series)");
  EXPECT_EQ(geometry.mFiles.size(), 3u);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("1 series positions have no file", 0), 0u);
  std::vector<uint16_t> rows(2 * 5);
  // Reads rows 2 and 3 at c = 1, z = 1, which is m2: the first value is 3000 + 20 and the last
  // 3000 + 30 + 4.
  source->ReadRows(0, 1, 1, 2, 2, rows.data());
  EXPECT_EQ(rows[0], 3020);
  EXPECT_EQ(rows[9], 3034);
  // The buffer still holds m2's values here, so the zeros expected next must have been written by
  // this call.
  source->ReadRows(0, 0, 1, 0, 2, rows.data());
  EXPECT_EQ(rows, std::vector<uint16_t>(10, 0));
  source->ReadRows(0, 1, 0, 0, 1, rows.data());
  EXPECT_EQ(rows[4], 2004);
}

// Both entries claim z = 0, c = 0, and m1 is listed first. Reading 2000, m1's first value, shows
// that name order decides; if the last entry listed won, m0 would give 1000.
TEST(kxSeriesImageSourceTest, LaterFileInNameOrderWinsAPosition)
{
  std::string folder = MakeSeries("duplicates");
  std::string layout = Layout({Entry(folder + "m1.tif", 0, 0), Entry(folder + "m0.tif", 0, 0)});
  std::vector<std::string> warnings;
  std::unique_ptr<kxImageSource> source = kxOpenImageSource(
      folder + "m0.tif", 0, layout, [&](const std::string& text) { warnings.push_back(text); });
  EXPECT_EQ(warnings.size(), 1u);
  std::vector<uint16_t> row(5);
  source->ReadRows(0, 0, 0, 0, 1, row.data());
  EXPECT_EQ(row[0], 2000);
}

// Lowers the descriptor limit to leave about 100 spare and then reads 160 members in turn. A
// source that kept each member's file open would run out on the way.
TEST(kxSeriesImageSourceTest, ReadsMoreMembersThanTheProcessMayOpenFiles)
{
  std::string folder = kxTestSandbox::MakeFolder("many");
  const int members = 160;
  std::vector<std::string> entries;
  for (int file = 0; file < members; ++file)
  {
    kxTestTiffWriter writer;
    writer.mWidth = 3;
    writer.mHeight = 2;
    writer.mBits = 16;
    writer.mValue = [file](uint32_t x, uint32_t y, uint32_t, uint32_t) { return 10.0 * file + 3 * y + x; };
    // Starting at 1000 gives all names the same number of digits, so name order equals numeric
    // order.
    std::string name = folder + "m" + std::to_string(1000 + file) + ".tif";
    writer.Write(name);
    entries.push_back(Entry(name, file, 0));
  }
  // Opened before the limit drops, so the lowered limit applies to the reads alone.
  std::unique_ptr<kxImageSource> source = kxOpenImageSource(folder + "m1000.tif", 0, Layout(entries), nullptr);
  // Room for the files already open and a hundred more.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  // Starts at the spare count and adds one for each descriptor listed as open. The listing also
  // counts the iterator's own descriptor, which is closed again after the loop.
  lowered.rlim_cur = 100;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
  {
    (void)entry;
    ++lowered.rlim_cur;
  }
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<uint16_t> plane(6);
  // Problems are collected here instead of asserted inside the loop: a failing ASSERT would return
  // at once and leave the lowered limit in force for later tests in this process.
  std::string failure;
  for (int z = 0; z < members && failure.empty(); ++z)
  {
    try
    {
      source->ReadRows(0, 0, static_cast<uint64_t>(z), 0, 2, plane.data());
      // Element 5 is row 1, column 2, so the formula adds 3 + 2; member 159 must give 1595.
      if (plane[5] != 10 * z + 5)
        failure = "plane " + std::to_string(z) + " reads " + std::to_string(plane[5]);
    }
    catch (const std::runtime_error& error)
    {
      failure = error.what();
    }
  }
  // Restored before the result is checked, so a failure cannot leave the process short of
  // descriptors.
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(failure, "");
}

// mText builds the layout from the folder because entries need full paths that are known only at
// run time. mError is the start of the expected message, not all of it.
struct cBadLayoutRow
{
  const char* mName;
  std::function<std::string(const std::string& folder)> mText;
  const char* mError;
};

class kxSeriesBadLayoutTest : public testing::TestWithParam<cBadLayoutRow>
{
};

TEST_P(kxSeriesBadLayoutTest, FailsWithItsReason)
{
  // Static, so the four files are written once per process and shared by the cases, which only
  // read them.
  static const std::string folder = MakeSeries("badlayouts");
  try
  {
    kxOpenImageSource(folder + "m0.tif", 0, GetParam().mText(folder), nullptr);
    // FAIL returns from the test instead of throwing, so the handler below does not swallow it.
    FAIL() << "accepted";
  }
  catch (const std::runtime_error& error)
  {
    EXPECT_EQ(std::string(error.what()).rfind(GetParam().mError, 0), 0u) << error.what();
  }
}

// Each text breaks one rule, for instance an unclosed root or a seventh attribute. The sparse case
// spans z 0 to 4 with two files, so 3 of 5 positions are empty and the series is refused, while
// one gap in four, as in FillsBlocksAndZeroFillsGaps, only brings a warning.
INSTANTIATE_TEST_SUITE_P(
    Texts, kxSeriesBadLayoutTest,
    testing::Values(
        cBadLayoutRow{"not_xml", [](const std::string&) { return std::string("<FileSeriesLayout>"); },
                      "layout file is not valid"},
        cBadLayoutRow{"no_entries", [](const std::string&) { return Layout({}); }, "layout file is not valid"},
        cBadLayoutRow{"seven_attributes",
                      [](const std::string& f) {
                        return Layout({"<ImageIndex name=\"" + f + "m0.tif\" x=\"0\" y=\"0\" z=\"0\" c=\"0\" t=\"0\" u=\"0\"/>"});
                      },
                      "layout file is not valid"},
        cBadLayoutRow{"index_not_decimal",
                      [](const std::string& f) {
                        // A minus sign is enough to be refused: an index has to consist of decimal
                        // digits.
                        return Layout({"<ImageIndex name=\"" + f + "m0.tif\" x=\"0\" y=\"0\" z=\"-1\" c=\"0\" t=\"0\"/>"});
                      },
                      "layout file is not valid"},
        cBadLayoutRow{"other_root", [](const std::string& f) { return "<Layout>" + Entry(f + "m0.tif", 0, 0) + "</Layout>"; },
                      "layout file is not valid"},
        cBadLayoutRow{"sparse",
                      [](const std::string& f) { return Layout({Entry(f + "m0.tif", 0, 0), Entry(f + "m1.tif", 4, 0)}); },
                      "series layout leaves too many positions empty"},
        cBadLayoutRow{"member_missing",
                      [](const std::string& f) { return Layout({Entry(f + "m0.tif", 0, 0), Entry(f + "gone.tif", 1, 0)}); },
                      "series file "}),
    kxTestRowName());

namespace
{
// Half float bits of a whole number below 2048.
uint16_t HalfOf(uint16_t value)
{
  // Zero has no leading one bit, so the normalised form built below cannot express it.
  if (value == 0)
    return 0;
  int exponent = 0;
  while ((value >> (exponent + 1)) != 0)
    ++exponent;
  // The exponent is the position of the highest set bit, stored with a bias of 15; the mask drops
  // that bit, since half floats imply it. For 5 the exponent is 2, giving 17 << 10 = 0x4400 plus
  // (5 << 8) & 0x3FF = 0x100, so 0x4500. From 2048 on the shift by 10 - exponent would turn
  // negative.
  return static_cast<uint16_t>(((exponent + 15) << 10) | ((value << (10 - exponent)) & 0x3FF));
}

// An ImageJ stack as written beyond 4 GiB: one page whose description
// counts three images, the other planes stored raw after page 0's strip.
// Sample i of plane p holds 100 * p + i, as UInt16 or as half float.
std::string ImageJRawStack(uint32_t planesStored, bool halfFloat)
{
  std::string description = "ImageJ=1.54f\nimages=3\nslices=3\n";
  // A TIFF text field counts its terminating zero byte, so the byte is part of the size written
  // below.
  description += '\0';
  // The explicit lengths keep the zero bytes, at which a plain string literal would end. The
  // header announces little-endian data and a directory at byte 8.
  std::string file = std::string("II*\0", 4) + std::string("\x08\0\0\0", 4);
  auto put16 = [&](uint16_t value) { file.append(reinterpret_cast<const char*>(&value), 2); };
  auto put32 = [&](uint32_t value) { file.append(reinterpret_cast<const char*>(&value), 4); };
  const uint16_t entries = halfFloat ? 11 : 10;
  // Header, entry count, twelve bytes per entry and the link to the next directory: 8 + 2 + 120 +
  // 4 = 134 with ten entries, 146 with eleven. The offsets written below are right only while the
  // number of entry calls equals this count.
  uint32_t descriptionOffset = 8 + 2 + entries * 12 + 4;
  uint32_t dataOffset = descriptionOffset + static_cast<uint32_t>(description.size());
  // Rounds up to an even offset, since TIFF expects values to begin on a word boundary.
  dataOffset += dataOffset % 2;
  // Writes one twelve-byte entry. A 16-bit value may go out as 32 bits, because in a little-endian
  // file its low half comes first, where a reader looks for it.
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    put16(tag);
    put16(type);
    put32(count);
    put32(value);
  };
  // Entries must follow in ascending tag order, so the optional 339 comes last.
  put16(entries);
  entry(256, 3, 1, 4);
  entry(257, 3, 1, 3);
  entry(258, 3, 1, 16);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 1);
  entry(270, 2, static_cast<uint32_t>(description.size()), descriptionOffset);
  entry(273, 4, 1, dataOffset);
  entry(277, 3, 1, 1);
  entry(278, 3, 1, 3);
  // 24 bytes are 4 x 3 samples of 2 bytes: the directory covers plane 0 alone, and the later
  // planes can be found only by counting on from its strip.
  entry(279, 4, 1, 24);
  if (halfFloat)
    entry(339, 3, 1, 3);
  // A zero link ends the directory chain, so the file has exactly one page.
  put32(0);
  file += description;
  // Fills any gap left by the rounding, so that the samples start at dataOffset.
  file.resize(dataOffset, '\0');
  for (uint32_t plane = 0; plane < planesStored; ++plane)
    for (uint16_t i = 0; i < 12; ++i)
    {
      // At most 100 * 2 + 11 = 211, well within what HalfOf can convert.
      auto value = static_cast<uint16_t>(100 * plane + i);
      put16(halfFloat ? HalfOf(value) : value);
    }
  return file;
}
} // namespace

TEST(kxImageSourceTest, ImageJPlanesStoredRawAfterTheOnlyPage)
{
  std::string folder = kxTestSandbox::MakeFolder("raw");
  struct cCase
  {
    uint32_t mStored;
    bool mHalfFloat;
  };
  // Covers a full stack, one cut short by a plane, and a full stack of half floats, which must
  // come out as Float32. In the short stack plane 1 is physically there, yet reading it must fail,
  // because the raw planes count only when all of them fit.
  for (cCase stack : {cCase{3, false}, cCase{2, false}, cCase{3, true}})
  {
    std::string path = folder + "stack" + std::to_string(stack.mStored) + (stack.mHalfFloat ? "half" : "") + ".tif";
    SCOPED_TRACE(path);
    std::ofstream(path, std::ios::binary) << ImageJRawStack(stack.mStored, stack.mHalfFloat);
    std::unique_ptr<kxImageSource> source = kxOpenImageSource(path, 0, "", nullptr);
    ASSERT_EQ(source->GetGeometry().mSizeZ, 3u);
    kxElementType type = source->GetGeometry().mType;
    ASSERT_EQ(type, stack.mHalfFloat ? kxElementType::Float32 : kxElementType::UInt16);
    std::vector<uint8_t> rows(8 * kxGetElementSize(type));
    // Captures the buffer by reference, so it always looks at the latest read.
    auto at = [&](uint64_t index) { return ElementAt(rows, type, index); };
    source->ReadRows(0, 0, 0, 1, 2, rows.data());
    EXPECT_EQ(at(0), 4);
    if (stack.mStored == 3)
    {
      // Rows 1 and 2 of plane 1 are samples 4 to 11, so the eight values run from 104 to 111.
      source->ReadRows(0, 0, 1, 1, 2, rows.data());
      EXPECT_EQ(at(0), 104);
      EXPECT_EQ(at(7), 111);
      source->ReadRows(0, 0, 2, 0, 1, rows.data());
      EXPECT_EQ(at(3), 203);
    }
    else
    {
      // Too short for raw planes: only the page's plane exists.
      EXPECT_THROW(source->ReadRows(0, 0, 1, 0, 1, rows.data()), std::runtime_error);
    }
  }
}
