// Pixel values read through the image-source seam, per element type and
// storage layout, and numbered series read through their layout text. An
// input removed or replaced once opened fails to read, never past the rows.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include <tiffio.h>

#include "kxConverterRun.h"
#include "kxImageSource.h"
#include "kxOpenImageSource.h"
#include "kxSeriesImageSource.h"
#include "kxSourceTestFiles.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxTestTiffWriter.h"
#include "kxTiffBandCache.h"
#include "kxTiffImageSource.h"
#include "kxTiffInspector.h"

namespace
{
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
  return 0;
}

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

std::ostream& operator<<(std::ostream& stream, const cLayoutRow& row)
{
  return stream << row.mName;
}

kxTestTiffWriter Writer(std::function<void(kxTestTiffWriter&)> change)
{
  kxTestTiffWriter writer;
  writer.mWidth = 37;
  writer.mHeight = 23;
  change(writer);
  return writer;
}

auto mPageZ = [](uint64_t z, uint64_t c, uint64_t) { return std::make_pair(uint32_t(z), uint32_t(c)); };

const cLayoutRow kLayoutRows[] = {
  {"uint8_strips", Writer([](kxTestTiffWriter&) {}), kxElementType::UInt8, 1, 1, 1, mPageZ},
  {"int8", Writer([](kxTestTiffWriter& w) {
     w.mSampleFormat = 2;
     w.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t) { return double(int(x) - int(y) * 3); };
   }),
   kxElementType::Int8, 1, 1, 1, mPageZ},
  {"uint16_deflate", Writer([](kxTestTiffWriter& w) {
     w.mBits = 16;
     w.mCompression = 8;
     w.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t) { return x * 1000.0 + y; };
   }),
   kxElementType::UInt16, 1, 1, 1, mPageZ},
  {"int16_lzw", Writer([](kxTestTiffWriter& w) {
     w.mBits = 16;
     w.mSampleFormat = 2;
     w.mCompression = 5;
     w.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t) { return -(x * 700.0 + y); };
   }),
   kxElementType::Int16, 1, 1, 1, mPageZ},
  {"uint32_bigtiff", Writer([](kxTestTiffWriter& w) {
     w.mBits = 32;
     w.mBigTiff = true;
     w.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t) { return x * 100000.0 + y; };
   }),
   kxElementType::UInt32, 1, 1, 1, mPageZ},
  {"int32", Writer([](kxTestTiffWriter& w) {
     w.mBits = 32;
     w.mSampleFormat = 2;
     w.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t) { return -(x * 100000.0 + y); };
   }),
   kxElementType::Int32, 1, 1, 1, mPageZ},
  {"float32", Writer([](kxTestTiffWriter& w) {
     w.mBits = 32;
     w.mSampleFormat = 3;
     w.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t) { return x * 0.25 - y; };
   }),
   kxElementType::Float32, 1, 1, 1, mPageZ},
  {"float64_narrowed", Writer([](kxTestTiffWriter& w) {
     w.mBits = 64;
     w.mSampleFormat = 3;
     w.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t) { return x * 0.5 - y * 1e3; };
   }),
   kxElementType::Float32, 1, 1, 1, mPageZ},
  {"one_bit", Writer([](kxTestTiffWriter& w) {
     w.mBits = 1;
     w.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t) { return double((x * 7 + y) % 3 == 0); };
   }),
   kxElementType::UInt8, 1, 1, 1, mPageZ},
  {"four_bit", Writer([](kxTestTiffWriter& w) {
     w.mBits = 4;
     w.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t) { return double((x + y) % 16); };
   }),
   kxElementType::UInt8, 1, 1, 1, mPageZ},
  {"tiles_overhanging", Writer([](kxTestTiffWriter& w) {
     w.mTile = 16;
     w.mBits = 16;
   }),
   kxElementType::UInt16, 1, 1, 1, mPageZ},
  {"rgb_contiguous", Writer([](kxTestTiffWriter& w) { w.mSamples = 3; }), kxElementType::UInt8, 1, 3, 1,
   mPageZ},
  {"rgb_planar_strips", Writer([](kxTestTiffWriter& w) {
     w.mSamples = 3;
     w.mSeparate = true;
   }),
   kxElementType::UInt8, 1, 3, 1, mPageZ},
  {"rgb_planar_tiles", Writer([](kxTestTiffWriter& w) {
     w.mSamples = 3;
     w.mSeparate = true;
     w.mTile = 16;
     w.mCompression = 5;
   }),
   kxElementType::UInt8, 1, 3, 1, mPageZ},
  {"pages_are_z", Writer([](kxTestTiffWriter& w) {
     w.mPages = 4;
     w.mRowsPerStrip = 23;
   }),
   kxElementType::UInt8, 4, 1, 1, mPageZ},
  // ImageJ hyperstack: page = c + C * (z + Z * t).
  {"imagej_czt", Writer([](kxTestTiffWriter& w) {
     w.mPages = 12;
     w.mBits = 16;
     w.mDescription = "ImageJ=1.54f\nimages=12\nchannels=2\nslices=3\nframes=2\n";
   }),
   kxElementType::UInt16, 3, 2, 2,
   [](uint64_t z, uint64_t c, uint64_t t) { return std::make_pair(uint32_t(c + 2 * (z + 3 * t)), 0u); }},
  // OME order XYCTZ: planes numbered c fastest, then t, then z.
  {"ome_xyctz", Writer([](kxTestTiffWriter& w) {
     w.mPages = 6;
     w.mDescription =
       "<?xml version=\"1.0\"?><OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\">"
       "<Image ID=\"Image:0\" Name=\"cells\"><Pixels ID=\"Pixels:0\" DimensionOrder=\"XYCTZ\" "
       "Type=\"uint8\" "
       "SizeX=\"37\" SizeY=\"23\" SizeZ=\"3\" SizeC=\"2\" SizeT=\"1\">"
       "<Channel ID=\"Channel:0:0\" Name=\"DAPI\" Color=\"65535\"/><Channel ID=\"Channel:0:1\" "
       "Name=\"GFP\"/>"
       "<TiffData/></Pixels></Image></OME>";
   }),
   kxElementType::UInt8, 3, 2, 1,
   [](uint64_t z, uint64_t c, uint64_t) { return std::make_pair(uint32_t(c + 2 * z), 0u); }},
  // More one-row strips than the band cache of decoded strips holds: evicted bands are reused.
  {"bands_beyond_the_cache", Writer([](kxTestTiffWriter& w) {
     w.mPages = 2;
     w.mHeight = 300;
     w.mRowsPerStrip = 1;
     w.mBits = 16;
     w.mCompression = 8;
     w.mValue = [](uint32_t x, uint32_t y, uint32_t page, uint32_t) {
       return x + 40.0 * y + 20000.0 * page;
     };
   }),
   kxElementType::UInt16, 2, 1, 1, mPageZ},
  // Big-endian samples of uncompressed strips, which are read past libtiff.
  {"uint16_big_endian", Writer([](kxTestTiffWriter& w) {
     w.mBits = 16;
     w.mBigEndian = true;
     w.mRowsPerStrip = 5;
     w.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t) { return x * 1000.0 + y; };
   }),
   kxElementType::UInt16, 1, 1, 1, mPageZ},
  {"rgb_float64_big_endian", Writer([](kxTestTiffWriter& w) {
     w.mSamples = 3;
     w.mBits = 64;
     w.mSampleFormat = 3;
     w.mBigEndian = true;
     w.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t s) { return x * 0.5 - y * 1e3 + s * 1e5; };
   }),
   kxElementType::Float32, 1, 3, 1, mPageZ},
};

class kxImageSourceLayoutTest : public testing::TestWithParam<cLayoutRow>
{
};
} // namespace

TEST_P(kxImageSourceLayoutTest, ReadsStoredValuesInBands)
{
  const cLayoutRow& row = GetParam();
  std::string path = kxTestSandbox::MakeFolder(row.mName) + "image.tif";
  row.mWriter.Write(path);
  std::unique_ptr<kxImageSource> source = kxOpenImageSource(path, 0, "", nullptr);
  const kxImageGeometry& geometry = source->GetGeometry();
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
          uint64_t count = std::min(bandRows, geometry.mSizeY - first);
          std::vector<uint8_t> band(count * geometry.mSizeX * kxGetElementSize(geometry.mType));
          source->ReadRows(t, c, z, first, count, band.data());
          auto [page, sample] = row.mStoredAt(z, c, t);
          for (uint64_t y = 0; y < count; ++y)
            for (uint64_t x = 0; x < geometry.mSizeX; ++x)
            {
              double expected = row.mWriter.mValue(uint32_t(x), uint32_t(first + y), page, sample);
              if (row.mType == kxElementType::Float32)
                expected = static_cast<float>(expected);
              ASSERT_EQ(ElementAt(band, geometry.mType, y * geometry.mSizeX + x), expected)
                << "x=" << x << " y=" << first + y << " z=" << z << " c=" << c << " t=" << t;
            }
        }
  EXPECT_THROW(source->ReadRows(0, 0, 0, geometry.mSizeY - 1, 2, nullptr), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Layouts, kxImageSourceLayoutTest, testing::ValuesIn(kLayoutRows),
                         kxTestRowName());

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
  writer.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t sample) {
    return 40.0 + 2 * x + y + 30 * sample;
  };
  writer.Write(path);
  std::unique_ptr<kxImageSource> source = kxOpenImageSource(path, 0, "", nullptr);
  ASSERT_EQ(source->GetGeometry().mSizeC, 3u);
  std::vector<uint8_t> rows(16 * 64);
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

// An image the describe found incomplete is not opened: opening it fails
// with the describe's own text for its first missing plane.
TEST(kxImageSourceTest, OmeChannelsAndMissingPlanes)
{
  std::string folder = kxTestSandbox::MakeFolder("ome");
  kxTestTiffWriter writer = kLayoutRows[16].mWriter;
  writer.Write(folder + "cells.ome.tif");
  std::unique_ptr<kxImageSource> source = kxOpenImageSource(folder + "cells.ome.tif", 0, "", nullptr);
  const kxImageGeometry& geometry = source->GetGeometry();
  EXPECT_EQ(geometry.mFormat, "OME-TIFF");
  EXPECT_EQ(geometry.mChannels[0].mName, "DAPI");
  EXPECT_EQ(geometry.mChannels[0].mColor, "#0000FF");
  EXPECT_EQ(geometry.mChannels[1].mColor, "");
  // Only planes 0..3 exist; the description maps six.
  writer.mPages = 4;
  writer.Write(folder + "cut.ome.tif");
  try
  {
    kxOpenImageSource(folder + "cut.ome.tif", 0, "", nullptr);
    FAIL() << "an image with a missing plane must not open";
  }
  catch (const std::runtime_error& error)
  {
    EXPECT_STREQ(error.what(), "plane z=3, c=1, t=1 is missing (no page holds it)");
  }
  EXPECT_THROW(kxOpenImageSource(folder + "cells.ome.tif", 1, "", nullptr), std::runtime_error);
  EXPECT_THROW(kxOpenImageSource(folder + "none.tif", 0, "", nullptr), std::runtime_error);
}

// Reads the first row of `path` in a child process that keeps no descriptor
// of the test runner's but `answer`, with its limit just above that one and
// every number below it taken: what the runner inherited plays no part.
// Writes why the last descriptor could not be opened, the limit and the
// reason the read failed ("" when it read) to `answer`, a line each.
void ReadWithoutDescriptors(const std::string& path, int answer)
{
  std::string said;
  try
  {
    std::unique_ptr<kxImageSource> source = kxOpenImageSource(path, 0, "", nullptr);
    std::vector<uint8_t> band(source->GetGeometry().mSizeX);
    if (answer > 0)
      close_range(0, answer - 1, 0);
    close_range(answer + 1, ~0u, 0);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(answer) + 1;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
      said = "setrlimit: " + std::string(std::strerror(errno)) + "\n";
    while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0)
      ;
    said += std::to_string(errno) + "\n" + std::to_string(limit.rlim_cur) + "\n";
    try
    {
      source->ReadRows(0, 0, 0, 0, 1, band.data());
    }
    catch (const std::runtime_error& error)
    {
      said += error.what();
    }
  }
  catch (const std::exception& error)
  {
    said = std::string("the source did not open: ") + error.what();
  }
  if (::write(answer, said.data(), said.size()) < 0)
    _exit(2);
  _exit(0);
}

// A process without a descriptor left cannot open the file of the plane:
// the file is there, and the failure says what ran out.
TEST(kxImageSourceTest, RunningOutOfFileDescriptorsSaysSoWithTheLimit)
{
  // The undefined-behaviour checks built beside the address sanitizer open
  // a pipe to look at a virtual call's object whenever their cache misses,
  // which depends on where the process was loaded: without a descriptor
  // left they fail the process instead.
  if (kxConverterRun::IsUnderAddressSanitizer())
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
  const std::string folder = kxTestSandbox::MakeFolder("descriptors");
  kxTestTiffWriter().Write(folder + "plain.tif");
  int answer[2];
  ASSERT_EQ(pipe2(answer, O_CLOEXEC), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
    ReadWithoutDescriptors(folder + "plain.tif", answer[1]);
  ::close(answer[1]);
  std::string said;
  char chunk[512];
  for (ssize_t count; (count = ::read(answer[0], chunk, sizeof chunk)) > 0;)
    said.append(chunk, static_cast<std::size_t>(count));
  ::close(answer[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  std::istringstream lines(said);
  std::string openError, limit, failure;
  std::getline(lines, openError);
  std::getline(lines, limit);
  std::getline(lines, failure);
  // Some sandboxes count descriptors against a limit of the whole system.
  const std::string ranOut = openError == std::to_string(ENFILE)
                               ? "too many open files in the system"
                               : "too many open files: the limit of this process is " + limit;
  ASSERT_TRUE(openError == std::to_string(EMFILE) || openError == std::to_string(ENFILE)) << said;
  EXPECT_EQ(failure, ranOut + ": cannot open " + folder + "plain.tif");
}

// The OME companion a BinaryOnly document names is swapped for a FIFO and
// back while inputs are described: each describe goes on without waiting
// for a writer that never comes.
TEST(kxImageSourceTest, ACompanionSwappedForAFifoNeverBlocksTheDescribe)
{
  const std::string folder = kxTestSandbox::MakeFolder("companion");
  kxTestTiffWriter writer;
  writer.mDescription =
    "<?xml version=\"1.0\"?><OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\">"
    "<BinaryOnly MetadataFile=\"cells.companion.ome\" UUID=\"urn:uuid:1\"/></OME>";
  writer.Write(folder + "cells.ome.tif");
  const std::string companion = folder + "cells.companion.ome";
  const std::string regular = folder + "regular";
  const std::string fifo = folder + "fifo";
  std::ofstream(regular)
    << "<?xml version=\"1.0\"?><OME "
       "xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\"><Image Name=\"c\">"
       "<Pixels SizeX=\"7\" SizeY=\"5\" SizeZ=\"1\" SizeC=\"1\" SizeT=\"1\" "
       "DimensionOrder=\"XYZCT\" Type=\"uint8\"><TiffData/></Pixels></Image></OME>";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::atomic<bool> flipped{false};
  std::atomic<bool> done{false};
  std::atomic<int> blocked{0};
  std::thread flipper([&] {
    for (int flip = 0; flip < 20000; ++flip)
    {
      // Each name is linked in by turn; the rename swaps it in at once.
      ::link((flip % 2 == 0 ? fifo : regular).c_str(), (companion + ".next").c_str());
      ::rename((companion + ".next").c_str(), companion.c_str());
    }
    flipped = true;
    // A describe stuck in an open of the FIFO is freed by a writer, and
    // counted. A describe that holds the FIFO open without blocking lets go
    // of it at once, while a stuck one stays: probing only after a while
    // counts the stuck ones alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    while (!done)
    {
      const int stuck = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (stuck >= 0)
      {
        ++blocked;
        ::close(stuck);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  while (!flipped)
  {
    kxTiffInspector inspector;
    inspector.Describe(folder + "cells.ome.tif");
  }
  done = true;
  flipper.join();
  EXPECT_EQ(blocked, 0);
}

namespace
{
std::string Layout(const std::vector<std::string>& entries)
{
  std::string text = "<FileSeriesLayout>\n";
  for (const std::string& entry : entries)
    text += entry + "\n";
  return text + "</FileSeriesLayout>";
}

std::string Entry(const std::string& name, int z, int c, int t = 0)
{
  return "<ImageIndex name=\"" + name + "\" x=\"0\" y=\"0\" z=\"" + std::to_string(z) + "\" c=\"" +
         std::to_string(c) + "\" t=\"" + std::to_string(t) + "\"/>";
}

// Writes `members` files FOLDER/m1000.tif, m1001.tif, ... as `writerOf`
// makes them, member k at z = k; their layout entries.
std::vector<std::string> WriteMembers(const std::string& folder, int members,
                                      const std::function<kxTestTiffWriter(int)>& writerOf)
{
  std::vector<std::string> entries;
  for (int file = 0; file < members; ++file)
  {
    const std::string name = folder + "m" + std::to_string(1000 + file) + ".tif";
    writerOf(file).Write(name);
    entries.push_back(Entry(name, file, 0));
  }
  return entries;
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
    writer.mValue = [file](uint32_t x, uint32_t y, uint32_t, uint32_t) {
      return 1000.0 * (file + 1) + 10 * y + x;
    };
    writer.Write(folder + "m" + std::to_string(file) + ".tif");
  }
  return folder;
}
} // namespace

TEST(kxSeriesImageSourceTest, FillsBlocksAndZeroFillsGaps)
{
  std::string folder = MakeSeries("series");
  // z 0..1 x c 0..1; position (z 1, c 0) is left empty, m3 is not named.
  std::string layout = Layout(
    {Entry(folder + "m0.tif", 0, 0), Entry(folder + "m1.tif", 0, 1), Entry(folder + "m2.tif", 1, 1)});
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
  source->ReadRows(0, 1, 1, 2, 2, rows.data());
  EXPECT_EQ(rows[0], 3020);
  EXPECT_EQ(rows[9], 3034);
  source->ReadRows(0, 0, 1, 0, 2, rows.data());
  EXPECT_EQ(rows, std::vector<uint16_t>(10, 0));
  source->ReadRows(0, 1, 0, 0, 1, rows.data());
  EXPECT_EQ(rows[4], 2004);
}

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

TEST(kxSeriesImageSourceTest, ReadsMoreMembersThanTheProcessMayOpenFiles)
{
  std::string folder = kxTestSandbox::MakeFolder("many");
  const int members = 160;
  const std::vector<std::string> entries = WriteMembers(folder, members, [](int file) {
    kxTestTiffWriter writer;
    writer.mWidth = 3;
    writer.mHeight = 2;
    writer.mBits = 16;
    writer.mValue = [file](uint32_t x, uint32_t y, uint32_t, uint32_t) {
      return 10.0 * file + 3 * y + x;
    };
    return writer;
  });
  std::unique_ptr<kxImageSource> source =
    kxOpenImageSource(folder + "m1000.tif", 0, Layout(entries), nullptr);
  // Room for the files already open and a hundred more.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = 100;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
  {
    (void)entry;
    ++lowered.rlim_cur;
  }
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<uint16_t> plane(6);
  std::string failure;
  for (int z = 0; z < members && failure.empty(); ++z)
  {
    try
    {
      source->ReadRows(0, 0, static_cast<uint64_t>(z), 0, 2, plane.data());
      if (plane[5] != 10 * z + 5)
        failure = "plane " + std::to_string(z) + " reads " + std::to_string(plane[5]);
    }
    catch (const std::runtime_error& error)
    {
      failure = error.what();
    }
  }
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(failure, "");
}

struct cSeriesMemoryRow
{
  const char* mName;
  // One 512 x 512 plane per member.
  uint16_t mSamples;
  uint16_t mBits;
  uint16_t mCompression;
  int mMembers;
  // What the series may hold after every plane was read.
  uint64_t mMaxHeldBytes;
};

std::ostream& operator<<(std::ostream& stream, const cSeriesMemoryRow& row)
{
  return stream << row.mName;
}

class kxSeriesMemoryTest : public testing::TestWithParam<cSeriesMemoryRow>
{
};

// Members read one after another give back their row buffers and files,
// and their decoded bands share one file's budget: what the series holds,
// and the bound counted before converting, do not grow with its members.
TEST_P(kxSeriesMemoryTest, HoldsWhatOneFileWouldWhateverTheMemberCount)
{
  const cSeriesMemoryRow& row = GetParam();
  std::string folder = kxTestSandbox::MakeFolder(std::string("memory_") + row.mName);
  const std::vector<std::string> entries = WriteMembers(folder, row.mMembers, [&row](int file) {
    kxTestTiffWriter writer;
    writer.mWidth = 512;
    writer.mHeight = 512;
    writer.mRowsPerStrip = 512;
    writer.mSamples = row.mSamples;
    writer.mBits = row.mBits;
    writer.mCompression = row.mCompression;
    writer.mValue = [file](uint32_t x, uint32_t y, uint32_t, uint32_t sample) {
      return double((file * 7 + x + 3 * y + sample) % 200);
    };
    return writer;
  });
  kxSeriesImageSource series(folder + "m1000.tif", Layout(entries), nullptr);
  kxSeriesImageSource few(folder + "m1000.tif", Layout({entries.begin(), entries.begin() + 2}), nullptr);
  const uint64_t bound = series.GetReadMemoryBound(16);
  EXPECT_EQ(bound, few.GetReadMemoryBound(16));

  const uint32_t elementSize = kxGetElementSize(series.GetGeometry().mType);
  std::vector<uint8_t> rows(16 * 512 * elementSize);
  for (uint64_t z = 0; z < series.GetGeometry().mSizeZ; ++z)
    for (uint64_t c = 0; c < row.mSamples; ++c)
      for (uint64_t y = 0; y < 512; y += 16)
      {
        series.ReadRows(0, c, z, y, 16, rows.data());
        ASSERT_EQ(ElementAt(rows, series.GetGeometry().mType, 17),
                  double((z * 7 + 17 + 3 * y + c) % 200));
      }
  EXPECT_LE(series.GetHeldBytes(), row.mMaxHeldBytes);
  EXPECT_LE(series.GetHeldBytes(), bound);
}

INSTANTIATE_TEST_SUITE_P(
  Members, kxSeriesMemoryTest,
  testing::Values(
    // 160 decoded planes of 512 KiB are more than one file's band budget.
    cSeriesMemoryRow{"deflate_bands", 1, 16, 8, 160, kxTiffBandCache::kDefaultBudgetBytes},
    // Uncompressed RGB keeps the stored rows of its last read: of the open member only.
    cSeriesMemoryRow{"stored_rgb_rows", 3, 8, 1, 40, 16 * 512 * 3}),
  kxTestRowName());

struct cSeriesDamageRow
{
  const char* mName;
  // The member whose strip is damaged, at (z, c) of a 2 x 2 series.
  int mZ, mC;
  const char* mError;
};

std::ostream& operator<<(std::ostream& stream, const cSeriesDamageRow& row)
{
  return stream << row.mName;
}

class kxSeriesDamageTest : public testing::TestWithParam<cSeriesDamageRow>
{
};

TEST_P(kxSeriesDamageTest, NamesTheSeriesPlaneAndTheMember)
{
  const cSeriesDamageRow& row = GetParam();
  std::string folder = kxTestSandbox::MakeFolder(std::string("damage_") + row.mName);
  std::vector<std::string> entries;
  std::string damaged;
  for (int z = 0; z < 2; ++z)
    for (int c = 0; c < 2; ++c)
    {
      kxTestTiffWriter writer;
      writer.mWidth = 40;
      writer.mHeight = 30;
      writer.mRowsPerStrip = 30;
      writer.mBits = 16;
      writer.mCompression = 8;
      std::string name = folder + "m_z" + std::to_string(z) + "_c" + std::to_string(c) + ".tif";
      writer.Write(name);
      entries.push_back(Entry(name, z, c));
      if (z == row.mZ && c == row.mC)
        damaged = name;
    }
  TIFF* tiff = TIFFOpen(damaged.c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  const uint64_t offset = TIFFGetStrileOffset(tiff, 0);
  const uint64_t count = TIFFGetStrileByteCount(tiff, 0);
  TIFFClose(tiff);
  {
    std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    file << std::string(count, '\xff');
  }

  std::unique_ptr<kxImageSource> source =
    kxOpenImageSource(folder + "m_z0_c0.tif", 0, Layout(entries), nullptr);
  std::vector<uint16_t> plane(40 * 30);
  std::string error;
  for (uint64_t c = 0; c < 2 && error.empty(); ++c)
    for (uint64_t z = 0; z < 2 && error.empty(); ++z)
      try
      {
        source->ReadRows(0, c, z, 0, 30, plane.data());
      }
      catch (const std::runtime_error& failure)
      {
        error = failure.what();
      }
  EXPECT_EQ(error, row.mError + damaged);
}

INSTANTIATE_TEST_SUITE_P(
  Members, kxSeriesDamageTest,
  testing::Values(cSeriesDamageRow{"second_plane", 1, 0, "input ends at plane 2 of 4: "},
                  cSeriesDamageRow{"last_plane", 1, 1, "input ends at plane 4 of 4: "}),
  kxTestRowName());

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
  static const std::string folder = MakeSeries("badlayouts");
  try
  {
    kxOpenImageSource(folder + "m0.tif", 0, GetParam().mText(folder), nullptr);
    FAIL() << "accepted";
  }
  catch (const std::runtime_error& error)
  {
    EXPECT_EQ(std::string(error.what()).rfind(GetParam().mError, 0), 0u) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
  Texts, kxSeriesBadLayoutTest,
  testing::Values(cBadLayoutRow{"not_xml",
                                [](const std::string&) { return std::string("<FileSeriesLayout>"); },
                                "layout file is not valid"},
                  cBadLayoutRow{"no_entries", [](const std::string&) { return Layout({}); },
                                "layout file is not valid"},
                  cBadLayoutRow{"seven_attributes",
                                [](const std::string& f) {
                                  return Layout(
                                    {"<ImageIndex name=\"" + f +
                                     "m0.tif\" x=\"0\" y=\"0\" z=\"0\" c=\"0\" t=\"0\" u=\"0\"/>"});
                                },
                                "layout file is not valid"},
                  cBadLayoutRow{"index_not_decimal",
                                [](const std::string& f) {
                                  return Layout({"<ImageIndex name=\"" + f +
                                                 "m0.tif\" x=\"0\" y=\"0\" z=\"-1\" c=\"0\" t=\"0\"/>"});
                                },
                                "layout file is not valid"},
                  cBadLayoutRow{"other_root",
                                [](const std::string& f) {
                                  return "<Layout>" + Entry(f + "m0.tif", 0, 0) + "</Layout>";
                                },
                                "layout file is not valid"},
                  cBadLayoutRow{"sparse",
                                [](const std::string& f) {
                                  return Layout({Entry(f + "m0.tif", 0, 0), Entry(f + "m1.tif", 4, 0)});
                                },
                                "series layout leaves too many positions empty"},
                  cBadLayoutRow{"member_missing",
                                [](const std::string& f) {
                                  return Layout({Entry(f + "m0.tif", 0, 0), Entry(f + "gone.tif", 1, 0)});
                                },
                                "series file "}),
  kxTestRowName());

TEST(kxImageSourceTest, ImageJPlanesStoredRawAfterTheOnlyPage)
{
  std::string folder = kxTestSandbox::MakeFolder("raw");
  struct cCase
  {
    uint32_t mStored;
    bool mHalfFloat;
  };
  for (cCase stack : {cCase{3, false}, cCase{2, false}, cCase{3, true}})
  {
    std::string path =
      folder + "stack" + std::to_string(stack.mStored) + (stack.mHalfFloat ? "half" : "") + ".tif";
    SCOPED_TRACE(path);
    std::ofstream(path, std::ios::binary)
      << kxTestTiffWriter::MakeImageJRawStack(stack.mStored, stack.mHalfFloat);
    if (stack.mStored < 3)
    {
      // Too short for raw planes: only the page's plane exists, and the
      // image does not open.
      try
      {
        kxOpenImageSource(path, 0, "", nullptr);
        ADD_FAILURE() << "an image with a missing plane must not open";
      }
      catch (const std::runtime_error& error)
      {
        EXPECT_STREQ(error.what(), "plane z=2, c=1, t=1 is missing (no page holds it)");
      }
      continue;
    }
    std::unique_ptr<kxImageSource> source = kxOpenImageSource(path, 0, "", nullptr);
    ASSERT_EQ(source->GetGeometry().mSizeZ, 3u);
    kxElementType type = source->GetGeometry().mType;
    ASSERT_EQ(type, stack.mHalfFloat ? kxElementType::Float32 : kxElementType::UInt16);
    std::vector<uint8_t> rows(8 * kxGetElementSize(type));
    auto at = [&](uint64_t index) { return ElementAt(rows, type, index); };
    source->ReadRows(0, 0, 0, 1, 2, rows.data());
    EXPECT_EQ(at(0), 4);
    source->ReadRows(0, 0, 1, 1, 2, rows.data());
    EXPECT_EQ(at(0), 104);
    EXPECT_EQ(at(7), 111);
    source->ReadRows(0, 0, 2, 0, 1, rows.data());
    EXPECT_EQ(at(3), 203);
  }
}

namespace
{
// An input as it is opened for conversion, and the one file of it that is
// then replaced.
struct cOpenedInput
{
  std::string mInput;
  std::string mLayout;
  std::string mReplaced;
  // A plane that is read from the replaced file.
  uint64_t mZ = 0;
};

struct cInputKind
{
  const char* mName;
  cOpenedInput (*mMake)(const std::string& folder);
};

struct cReplacement
{
  const char* mName;
  void (*mApply)(const std::string& path, uint32_t width, uint32_t height);
};

std::ostream& operator<<(std::ostream& stream, const cInputKind& kind)
{
  return stream << kind.mName;
}

std::ostream& operator<<(std::ostream& stream, const cReplacement& replacement)
{
  return stream << replacement.mName;
}

// Puts `bytes` in the place of `path` at once, as a program saving over it does.
void ReplaceWith(const std::string& path, const std::string& bytes)
{
  std::ofstream(path + ".new", std::ios::binary) << bytes;
  std::filesystem::rename(path + ".new", path);
}

const cInputKind kInputKinds[] = {
  {"plain",
   [](const std::string& folder) {
     Writer([](kxTestTiffWriter& w) { w.mPages = 3; }).Write(folder + "stack.tif");
     return cOpenedInput{folder + "stack.tif", "", folder + "stack.tif", 2};
   }},
  {"imagej_raw_planes",
   [](const std::string& folder) {
     std::ofstream(folder + "raw.tif", std::ios::binary)
       << kxTestTiffWriter::MakeImageJRawStack(3, false);
     return cOpenedInput{folder + "raw.tif", "", folder + "raw.tif", 2};
   }},
  {"ome",
   [](const std::string& folder) {
     kLayoutRows[16].mWriter.Write(folder + "cells.ome.tif");
     return cOpenedInput{folder + "cells.ome.tif", "", folder + "cells.ome.tif", 2};
   }},
  {"series_member",
   [](const std::string&) {
     std::string folder = MakeSeries("replaced_member");
     return cOpenedInput{folder + "m0.tif",
                         Layout({Entry(folder + "m0.tif", 0, 0), Entry(folder + "m1.tif", 1, 0)}),
                         folder + "m1.tif", 1};
   }},
};

const cReplacement kReplacements[] = {
  {"removed", [](const std::string& path, uint32_t, uint32_t) { std::filesystem::remove(path); }},
  {"not_a_tiff", [](const std::string& path, uint32_t, uint32_t) { ReplaceWith(path, "not a TIFF"); }},
  // Reading one would wait for a writer for ever.
  {"fifo",
   [](const std::string& path, uint32_t, uint32_t) {
     std::filesystem::remove(path);
     mkfifo(path.c_str(), 0600);
   }},
  {"cut_short",
   [](const std::string& path, uint32_t, uint32_t) {
     std::ifstream file(path, std::ios::binary);
     std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
     ReplaceWith(path, bytes.substr(0, bytes.size() / 2));
   }},
  // Pages as wide and high, with wider pixels of more samples.
  {"other_pixels",
   [](const std::string& path, uint32_t width, uint32_t height) {
     kxTestTiffWriter writer;
     writer.mWidth = width;
     writer.mHeight = height;
     writer.mPages = 6;
     writer.mSamples = 3;
     writer.mBits = 64;
     writer.mSampleFormat = 3;
     writer.Write(path + ".new");
     std::filesystem::rename(path + ".new", path);
   }},
};

class kxReplacedInputTest : public testing::TestWithParam<std::tuple<cInputKind, cReplacement>>
{
};
} // namespace

TEST_P(kxReplacedInputTest, FailsToReadAndWritesNothingPastTheRows)
{
  const auto& [kind, replacement] = GetParam();
  const std::string folder = kxTestSandbox::MakeFolder(std::string(kind.mName) + "_" + replacement.mName);
  const cOpenedInput input = kind.mMake(folder);
  std::unique_ptr<kxImageSource> source = kxOpenImageSource(input.mInput, 0, input.mLayout, nullptr);
  const kxImageGeometry geometry = source->GetGeometry();
  replacement.mApply(input.mReplaced, static_cast<uint32_t>(geometry.mSizeX),
                     static_cast<uint32_t>(geometry.mSizeY));

  const std::size_t rowBytes = geometry.mSizeX * kxGetElementSize(geometry.mType);
  const std::size_t guardBytes = 64;
  std::vector<uint8_t> rows(geometry.mSizeY * rowBytes + guardBytes, 0xA5);
  EXPECT_THROW(source->ReadRows(0, 0, input.mZ, 0, geometry.mSizeY, rows.data()), std::runtime_error);
  EXPECT_EQ(std::vector<uint8_t>(rows.end() - guardBytes, rows.end()),
            std::vector<uint8_t>(guardBytes, 0xA5));
}

INSTANTIATE_TEST_SUITE_P(Inputs, kxReplacedInputTest,
                         testing::Combine(testing::ValuesIn(kInputKinds),
                                          testing::ValuesIn(kReplacements)),
                         [](const testing::TestParamInfo<std::tuple<cInputKind, cReplacement>>& info) {
                           return std::string(std::get<0>(info.param).mName) + "_" +
                                  std::get<1>(info.param).mName;
                         });

namespace
{
// Runs a batch on four threads, as the writer's workers would, and counts
// the tasks it was given.
struct cCountingRunner
{
  std::atomic<std::size_t> mTasks{0};

  kxImageSource::cRunner Get()
  {
    return [this](std::size_t count, const std::function<void(std::size_t)>& task) {
      mTasks += count;
      std::atomic<std::size_t> next{0};
      std::vector<std::thread> threads;
      for (int k = 0; k < 4; ++k)
        threads.emplace_back([&] {
          for (std::size_t i = next++; i < count; i = next++)
            task(i);
        });
      for (std::thread& thread : threads)
        thread.join();
    };
  }
};

// Every row of every plane, 16 rows a read, channels innermost, in one block.
std::vector<kxImageSource::cRowRead> ReadsOfAllPlanes(const kxImageGeometry& geometry,
                                                      std::vector<uint8_t>& target)
{
  const uint64_t rowBytes = geometry.mSizeX * kxGetElementSize(geometry.mType);
  target.assign(geometry.mSizeT * geometry.mSizeZ * geometry.mSizeC * geometry.mSizeY * rowBytes, 0);
  std::vector<kxImageSource::cRowRead> reads;
  uint8_t* at = target.data();
  for (uint64_t t = 0; t < geometry.mSizeT; ++t)
    for (uint64_t z = 0; z < geometry.mSizeZ; ++z)
      for (uint64_t first = 0; first < geometry.mSizeY; first += 16)
        for (uint64_t c = 0; c < geometry.mSizeC; ++c)
        {
          const uint64_t count = std::min<uint64_t>(16, geometry.mSizeY - first);
          reads.push_back({t, c, z, first, count, at});
          at += count * rowBytes;
        }
  return reads;
}

// Reads every plane of `source` in one block on `run` into `target`: the
// error the read ends with, "" when none.
std::string ReadAllPlanesInABlock(kxImageSource& source, const kxImageSource::cRunner& run,
                                  std::vector<uint8_t>& target)
{
  std::vector<kxImageSource::cRowRead> reads = ReadsOfAllPlanes(source.GetGeometry(), target);
  try
  {
    source.ReadBlock(reads, run);
  }
  catch (const std::runtime_error& error)
  {
    return error.what();
  }
  return "";
}

// Cuts the 16-bit TIFF at `path` to half its size once `a` and `b` have
// found every page: the middle page's strips end early.
void CutOnceEveryPageIsFound(const std::string& path, const kxTestTiffWriter& writer, kxImageSource& a,
                             kxImageSource& b)
{
  std::vector<uint8_t> row(writer.mWidth * 2);
  for (uint64_t z = 0; z < writer.mPages; ++z)
  {
    a.ReadRows(0, 0, z, 0, 1, row.data());
    b.ReadRows(0, 0, z, 0, 1, row.data());
  }
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
}

struct cDecodeRow
{
  const char* mName;
  kxTestTiffWriter mWriter;
  // libtiff writes floating-point predicted samples of the other byte order
  // in a way that it reads back byte-swapped: there the workers must decode
  // what libtiff decodes, not what was written.
  bool mReadsAsWritten = true;
};

std::ostream& operator<<(std::ostream& stream, const cDecodeRow& row)
{
  return stream << row.mName;
}

kxTestTiffWriter Compressed(uint16_t compression, uint16_t predictor,
                            std::function<void(kxTestTiffWriter&)> change)
{
  kxTestTiffWriter writer;
  writer.mWidth = 45;
  writer.mHeight = 53;
  writer.mPages = 3;
  writer.mRowsPerStrip = 7;
  writer.mCompression = compression;
  writer.mPredictor = predictor;
  writer.mValue = [](uint32_t x, uint32_t y, uint32_t page, uint32_t sample) {
    return static_cast<double>((x * 7 + y * 13 + page * 31 + sample * 17) % 251);
  };
  change(writer);
  return writer;
}

// Noise that fills LZW's table of 4,096 codes several times within a strip.
double Noise(uint32_t x, uint32_t y, uint32_t page, uint32_t)
{
  uint32_t h = x * 2654435761u ^ (y + 7919 * page) * 40503u;
  h ^= h >> 13;
  return static_cast<double>((h * 2246822519u) >> 20);
}

// A smooth image with noise over it, as microscopes give: the kind of
// planes the compressed-input bench converts.
double SmoothWithNoise(uint32_t x, uint32_t y, uint32_t page, uint32_t sample)
{
  const double smooth = 1000 + 800 * std::sin(x * 0.05 + page) * std::cos(y * 0.07);
  return std::floor(smooth) + static_cast<double>(static_cast<uint32_t>(Noise(x, y, page, sample)) % 32);
}

kxTestTiffWriter SmoothWithNoiseStack(uint16_t compression, uint16_t predictor, uint32_t tile)
{
  return Compressed(
    compression, predictor,
    [tile](kxTestTiffWriter& w) {
      w.mWidth = 256;
      w.mHeight = 160;
      w.mPages = 2;
      w.mBits = 16;
      w.mRowsPerStrip = 64;
      w.mTile = tile;
      w.mValue = SmoothWithNoise;
    });
}

const cDecodeRow kDecodeRows[] = {
  {"deflate_uint8", Compressed(8, 1, [](kxTestTiffWriter&) {})},
  {"lzw_uint8", Compressed(5, 1, [](kxTestTiffWriter&) {})},
  {"deflate_uint16_differenced_big_endian", Compressed(8, 2,
                                                       [](kxTestTiffWriter& w) {
                                                         w.mBits = 16;
                                                         w.mBigEndian = true;
                                                       })},
  {"lzw_int32_differenced", Compressed(5, 2,
                                       [](kxTestTiffWriter& w) {
                                         w.mBits = 32;
                                         w.mSampleFormat = 2;
                                         w.mValue = [](uint32_t x, uint32_t y, uint32_t, uint32_t) {
                                           return x * 100000.0 - y * 300000.0;
                                         };
                                       })},
  {"lzw_float32_floating_point", Compressed(5, 3,
                                            [](kxTestTiffWriter& w) {
                                              w.mBits = 32;
                                              w.mSampleFormat = 3;
                                              w.mValue = [](uint32_t x, uint32_t y, uint32_t p,
                                                            uint32_t) {
                                                return x * 0.25 - y * 1.5e3 + p;
                                              };
                                            })},
  {"deflate_float64_floating_point", Compressed(8, 3,
                                                [](kxTestTiffWriter& w) {
                                                  w.mBits = 64;
                                                  w.mSampleFormat = 3;
                                                })},
  {"deflate_float32_floating_point_big_endian",
   Compressed(8, 3,
              [](kxTestTiffWriter& w) {
                w.mBits = 32;
                w.mSampleFormat = 3;
                w.mBigEndian = true;
              }),
   false},
  {"deflate_rgb_differenced_tiles", Compressed(8, 2,
                                               [](kxTestTiffWriter& w) {
                                                 w.mSamples = 3;
                                                 w.mTile = 16;
                                               })},
  {"lzw_rgb_planes_uint16_tiles", Compressed(5, 2,
                                             [](kxTestTiffWriter& w) {
                                               w.mSamples = 3;
                                               w.mSeparate = true;
                                               w.mBits = 16;
                                               w.mTile = 32;
                                             })},
  {"lzw_table_refills", Compressed(5, 1,
                                   [](kxTestTiffWriter& w) {
                                     w.mWidth = 300;
                                     w.mHeight = 200;
                                     w.mPages = 2;
                                     w.mBits = 16;
                                     w.mRowsPerStrip = 200;
                                     w.mValue = Noise;
                                   })},
  // Runs of one value: strings far longer than eight bytes, and codes
  // that stand for the string being added.
  {"lzw_long_strings", Compressed(5, 1,
                                  [](kxTestTiffWriter& w) {
                                    w.mWidth = 700;
                                    w.mHeight = 90;
                                    w.mRowsPerStrip = 45;
                                    w.mValue = [](uint32_t x, uint32_t y, uint32_t page, uint32_t) {
                                      return static_cast<double>((x / 150 + y / 30 + page) % 3);
                                    };
                                  })},
  {"deflate_strips_smooth_with_noise", SmoothWithNoiseStack(8, 1, 0)},
  {"deflate_tiles_smooth_with_noise", SmoothWithNoiseStack(8, 1, 64)},
  {"lzw_strips_smooth_with_noise", SmoothWithNoiseStack(5, 1, 0)},
  {"lzw_differenced_smooth_with_noise", SmoothWithNoiseStack(5, 2, 0)},
  // More strips than a batch or the band cache holds.
  {"deflate_one_row_strips", Compressed(32946, 1,
                                        [](kxTestTiffWriter& w) {
                                          w.mHeight = 700;
                                          w.mRowsPerStrip = 1;
                                          w.mBits = 16;
                                        })},
};

class kxParallelDecodeTest : public testing::TestWithParam<cDecodeRow>
{
};

// Every strip or tile of what `writer` wrote was decoded on the runner's
// threads once, none on the reading thread.
void ExpectEveryBlockDecodedOnTheWorkers(const kxImageSource& source, const kxTestTiffWriter& writer)
{
  const uint64_t across = writer.mTile ? (writer.mWidth + writer.mTile - 1) / writer.mTile : 1;
  const uint64_t down = writer.mTile ? (writer.mHeight + writer.mTile - 1) / writer.mTile
                                     : (writer.mHeight + writer.mRowsPerStrip - 1) / writer.mRowsPerStrip;
  const uint64_t planes = writer.mSeparate ? writer.mSamples : 1;
  const kxImageSource::cDecodeCounts counts = source.GetDecodeCounts();
  EXPECT_EQ(counts.mOnWorkers, across * down * planes * writer.mPages)
    << "strips or tiles decoded on the runner's threads";
  EXPECT_EQ(counts.mOnReadingThread, 0u) << "strips or tiles left to the reading thread";
}
} // namespace

// Compressed strips and tiles decoded on the runner's threads read the
// values written, as libtiff decodes them one by one, within the source's
// memory bound.
TEST_P(kxParallelDecodeTest, ReadsWhatWasWrittenOnTheRunnersThreads)
{
  const cDecodeRow& row = GetParam();
  const std::string path = kxTestSandbox::MakeFolder(row.mName) + "image.tif";
  row.mWriter.Write(path);
  std::unique_ptr<kxImageSource> source = kxOpenImageSource(path, 0, "", nullptr);
  const kxImageGeometry& geometry = source->GetGeometry();
  std::vector<uint8_t> parallel;
  std::vector<kxImageSource::cRowRead> reads = ReadsOfAllPlanes(geometry, parallel);
  cCountingRunner runner;
  source->ReadBlock(reads, runner.Get());
  ExpectEveryBlockDecodedOnTheWorkers(*source, row.mWriter);
  std::vector<uint8_t> serial;
  reads = ReadsOfAllPlanes(geometry, serial);
  kxOpenImageSource(path, 0, "", nullptr)->ReadBlock(reads, nullptr);
  ASSERT_TRUE(parallel == serial);
  const uint64_t planes = geometry.mSizeT * geometry.mSizeZ;
  for (uint64_t index = 0; index < reads.size() && row.mReadsAsWritten; ++index)
  {
    const kxImageSource::cRowRead& read = reads[index];
    const uint64_t offset = static_cast<uint8_t*>(read.mTarget) - serial.data();
    const uint32_t page =
      static_cast<uint32_t>(row.mWriter.mPages == planes ? read.mZ : read.mC + geometry.mSizeC * read.mZ);
    const uint32_t sample = static_cast<uint32_t>(row.mWriter.mPages == planes ? read.mC : 0);
    for (uint64_t y = 0; y < read.mRowCount; ++y)
      for (uint64_t x = 0; x < geometry.mSizeX; ++x)
      {
        double expected = row.mWriter.mValue(uint32_t(x), uint32_t(read.mFirstRow + y), page, sample);
        if (geometry.mType == kxElementType::Float32)
          expected = static_cast<float>(expected);
        const uint64_t element = offset / kxGetElementSize(geometry.mType) + y * geometry.mSizeX + x;
        ASSERT_EQ(ElementAt(parallel, geometry.mType, element), expected)
          << "x=" << x << " y=" << read.mFirstRow + y << " z=" << read.mZ << " c=" << read.mC;
      }
  }
  auto& tiff = dynamic_cast<kxTiffImageSource&>(*source);
  EXPECT_LE(tiff.GetHeldBytes(), tiff.GetReadMemoryBound(16));
}

INSTANTIATE_TEST_SUITE_P(Layouts, kxParallelDecodeTest, testing::ValuesIn(kDecodeRows), kxTestRowName());

// A strip that does not decode, or a tile cut short, fails the read on the
// runner's threads with the same error as read one by one.
TEST(kxParallelDecodeTest, DamagedDataFailsAsWhenReadOneByOne)
{
  struct cDamage
  {
    const char* mName;
    kxTestTiffWriter mWriter;
    // Changes the written file.
    std::function<void(const std::string& path)> mDamage;
  };
  auto overwrite = [](const std::string& path) {
    // Garbage over the middle of the file's data: a strip of page 1.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(std::filesystem::file_size(path) / 2));
    const std::string garbage(64, '\x5a');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  };
  auto cut = [](const std::string& path) {
    // The byte count of tile 3 of page 1 halved: the tile's stream ends early.
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_TRUE(tiff && TIFFSetDirectory(tiff, 1));
    const uint64_t directory = TIFFCurrentDirOffset(tiff);
    TIFFClose(tiff);
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    auto read = [&](uint64_t at, uint32_t bytes) {
      uint32_t value = 0;
      file.seekg(static_cast<std::streamoff>(at));
      file.read(reinterpret_cast<char*>(&value), bytes);
      return value;
    };
    const uint32_t entries = read(directory, 2);
    for (uint32_t k = 0; k < entries; ++k)
    {
      const uint64_t entry = directory + 2 + 12 * k;
      if (read(entry, 2) != TIFFTAG_TILEBYTECOUNTS)
        continue;
      const uint64_t counts = read(entry + 8, 4);
      const uint32_t halved = read(counts + 3 * 4, 4) / 2;
      file.seekp(static_cast<std::streamoff>(counts + 3 * 4));
      file.write(reinterpret_cast<const char*>(&halved), 4);
    }
  };
  const cDamage damages[] = {
    {"deflate_strip_overwritten", Compressed(8, 2, [](kxTestTiffWriter& w) { w.mBits = 16; }), overwrite},
    {"lzw_strip_overwritten", Compressed(5, 1, [](kxTestTiffWriter&) {}), overwrite},
    {"deflate_tile_cut_short", Compressed(8, 1, [](kxTestTiffWriter& w) { w.mTile = 16; }), cut},
  };
  for (const cDamage& damage : damages)
  {
    SCOPED_TRACE(damage.mName);
    const std::string path = kxTestSandbox::MakeFolder(damage.mName) + "image.tif";
    damage.mWriter.Write(path);
    damage.mDamage(path);
    auto failure = [&](const kxImageSource::cRunner& run) {
      std::vector<uint8_t> target;
      return ReadAllPlanesInABlock(*kxOpenImageSource(path, 0, "", nullptr), run, target);
    };
    cCountingRunner runner;
    const std::string serial = failure(nullptr);
    EXPECT_NE(serial, "");
    EXPECT_EQ(failure(runner.Get()), serial);
  }
}

// Compressed strips are read on the runner's threads: strips that are gone
// when they come to be read, the file cut short after it was described,
// fail as when read one by one.
TEST(kxParallelDecodeTest, AFileCutAfterDescribingFailsAsWhenReadOneByOne)
{
  // Pages larger than the file's windows, so that no strip past the cut
  // is read from a window filled before it.
  const kxTestTiffWriter writer = Compressed(8, 1, [](kxTestTiffWriter& w) {
    w.mWidth = 20000;
    w.mBits = 16;
    w.mValue = Noise;
  });
  const std::string path = kxTestSandbox::MakeFolder("cut_after_describing") + "image.tif";
  writer.Write(path);
  std::unique_ptr<kxImageSource> inBlock = kxOpenImageSource(path, 0, "", nullptr);
  std::unique_ptr<kxImageSource> oneByOne = kxOpenImageSource(path, 0, "", nullptr);
  CutOnceEveryPageIsFound(path, writer, *inBlock, *oneByOne);
  cCountingRunner runner;
  std::vector<uint8_t> parallel;
  std::vector<uint8_t> serial;
  const std::string failure = ReadAllPlanesInABlock(*inBlock, runner.Get(), parallel);
  EXPECT_GT(runner.mTasks, 0u);
  EXPECT_NE(failure.find("page 2 cannot be read"), std::string::npos) << failure;
  EXPECT_EQ(failure, ReadAllPlanesInABlock(*oneByOne, nullptr, serial));
}

// Uncompressed rows read in one block, in spans across strips straight into
// the target, read what was written whether the strips follow on in the file
// or not; a file cut short fails as when read one by one.
TEST(kxImageSourceTest, UncompressedStripsReadInABlockAsWritten)
{
  struct cCase
  {
    const char* mName;
    bool mBackwards;
    bool mCut;
    // Pages larger than the file's windows, so that a cut is not read
    // from a window filled before it.
    uint32_t mWidth;
  };
  const cCase cases[] = {
    {"strips_in_order", false, false, 9},
    {"strips_backwards", true, false, 9},
    {"strips_cut_short", false, true, 20000},
  };
  for (const cCase& entry : cases)
  {
    SCOPED_TRACE(entry.mName);
    kxTestTiffWriter writer;
    writer.mWidth = entry.mWidth;
    writer.mHeight = 40;
    writer.mPages = 3;
    writer.mBits = 16;
    writer.mRowsPerStrip = 3;
    writer.mStripsBackwards = entry.mBackwards;
    writer.mValue = [](uint32_t x, uint32_t y, uint32_t page, uint32_t) {
      return x + 10.0 * y + 1000.0 * page;
    };
    const std::string path = kxTestSandbox::MakeFolder(entry.mName) + "image.tif";
    writer.Write(path);
    std::unique_ptr<kxImageSource> inBlock = kxOpenImageSource(path, 0, "", nullptr);
    std::unique_ptr<kxImageSource> oneByOne = kxOpenImageSource(path, 0, "", nullptr);
    if (entry.mCut)
      CutOnceEveryPageIsFound(path, writer, *inBlock, *oneByOne);
    cCountingRunner runner;
    std::vector<uint8_t> spans;
    std::vector<uint8_t> serial;
    const std::string failure = ReadAllPlanesInABlock(*inBlock, runner.Get(), spans);
    EXPECT_EQ(failure, ReadAllPlanesInABlock(*oneByOne, nullptr, serial));
    if (entry.mCut)
    {
      EXPECT_EQ(failure.find("input ends at plane 2 of 3"), 0u) << failure;
      continue;
    }
    ASSERT_EQ(failure, "");
    for (uint32_t page = 0; page < writer.mPages; ++page)
      for (uint32_t y = 0; y < writer.mHeight; ++y)
        for (uint32_t x = 0; x < writer.mWidth; ++x)
          ASSERT_EQ(
            ElementAt(spans, kxElementType::UInt16, (page * writer.mHeight + y) * writer.mWidth + x),
            writer.mValue(x, y, page, 0))
            << "x=" << x << " y=" << y << " page=" << page;
  }
}

// The members of a series are decoded together, many to a batch, straight
// into the target; the plane without a member reads as zeros.
TEST(kxParallelDecodeTest, SeriesMembersDecodeOnTheRunnersThreads)
{
  std::string folder = kxTestSandbox::MakeFolder("compressed_series");
  std::vector<std::string> entries = WriteMembers(folder, 12, [](int file) {
    return Compressed(8, 2, [file](kxTestTiffWriter& w) {
      w.mPages = 1;
      w.mBits = 16;
      w.mValue = [file](uint32_t x, uint32_t y, uint32_t, uint32_t) {
        return 1000.0 * file + 20 * y + x;
      };
    });
  });
  constexpr uint64_t kGap = 5;
  entries.erase(entries.begin() + kGap);
  std::unique_ptr<kxImageSource> source =
    kxOpenImageSource(folder + "m1000.tif", 0, Layout(entries), nullptr);
  std::vector<uint8_t> target;
  std::vector<kxImageSource::cRowRead> reads = ReadsOfAllPlanes(source->GetGeometry(), target);
  std::fill(target.begin(), target.end(), 0xff);
  cCountingRunner runner;
  source->ReadBlock(reads, runner.Get());
  EXPECT_GE(runner.mTasks, 11u * 8);
  const kxImageSource::cDecodeCounts counts = source->GetDecodeCounts();
  EXPECT_EQ(counts.mOnWorkers, 11u * 8) << "strips decoded on the runner's threads";
  EXPECT_EQ(counts.mOnReadingThread, 0u) << "strips left to the reading thread";
  const uint64_t width = source->GetGeometry().mSizeX;
  const uint64_t height = source->GetGeometry().mSizeY;
  for (uint64_t z = 0; z < 12; ++z)
    for (uint64_t y = 0; y < height; ++y)
      for (uint64_t x = 0; x < width; ++x)
        ASSERT_EQ(ElementAt(target, kxElementType::UInt16, (z * height + y) * width + x),
                  z == kGap ? 0 : 1000.0 * z + 20 * y + x)
          << "x=" << x << " y=" << y << " z=" << z;
}

// A request outside the image names its rows and planes counted from 1, as
// the user counts them.
TEST(kxImageSourceTest, RequestsOutsideTheImageCountFromOne)
{
  const std::string path = kxTestSandbox::MakeFolder("outside") + "stack.tif";
  kxTestTiffWriter writer;
  writer.mPages = 3;
  writer.Write(path);
  std::unique_ptr<kxImageSource> source = kxOpenImageSource(path, 0, "", nullptr);
  try
  {
    source->ReadRows(0, 0, 3, 2, 1, nullptr);
    FAIL() << "a plane past the last one read";
  }
  catch (const std::runtime_error& error)
  {
    EXPECT_EQ(std::string(error.what()), std::string(kxImageSource::kOutsideText) +
                                           ": 1 from row 3 of plane z=4, c=1, t=1 of an image of 5 "
                                           "rows, 3 z, 1 c, 1 t");
  }
}

// Every source refuses a request outside its geometry at the seam, with one
// text, through ReadRows and ReadBlock alike, before it touches the target.
TEST(kxImageSourceTest, RequestsOutsideTheImageFailAtTheSeam)
{
  const std::string data = kxTestSandbox::GetTestDataFolder();
  if (!std::filesystem::is_directory(data))
    GTEST_SKIP() << "no test data at " << data;
  for (const char* sample : {"dv/toxo.dv", "tiff/compressed/hopper_lzw.tif", "nd2/cluster.nd2",
                             "czi/DAPI_GFP.czi", "lif/xz-example.lif"})
  {
    std::unique_ptr<kxImageSource> source = kxOpenImageSource(data + sample, 0, "", nullptr);
    const kxImageGeometry& geometry = source->GetGeometry();
    const uint64_t height = geometry.mSizeY;
    const kxImageSource::cRowRead bad[] = {
      {geometry.mSizeT, 0, 0, 0, 1, nullptr}, {0, geometry.mSizeC, 0, 0, 1, nullptr},
      {0, 0, geometry.mSizeZ, 0, 1, nullptr}, {0, 0, 0, height - 1, 2, nullptr},
      {0, 0, 0, height + 1, 0, nullptr},      {0, 0, 0, 2, UINT64_MAX - 1, nullptr},
      {0, 0, geometry.mSizeZ, 0, 0, nullptr},
    };
    for (const kxImageSource::cRowRead& read : bad)
    {
      const std::string request = std::string(sample) + " t " + std::to_string(read.mT) + " c " +
                                  std::to_string(read.mC) + " z " + std::to_string(read.mZ) + " rows " +
                                  std::to_string(read.mFirstRow) + "+" + std::to_string(read.mRowCount);
      try
      {
        source->ReadRows(read.mT, read.mC, read.mZ, read.mFirstRow, read.mRowCount, read.mTarget);
        ADD_FAILURE() << request << ": ReadRows read";
      }
      catch (const std::runtime_error& error)
      {
        EXPECT_EQ(std::string(error.what()).rfind(kxImageSource::kOutsideText, 0), 0u)
          << request << ": " << error.what();
      }
      // After a good read, so that a source reading the block in order
      // would write the good one first.
      std::vector<uint8_t> row(geometry.mSizeX * kxGetElementSize(geometry.mType), 0xab);
      const std::vector<kxImageSource::cRowRead> block = {{0, 0, 0, 0, 1, row.data()}, read};
      try
      {
        source->ReadBlock(block, kxRunOnTestThreads);
        ADD_FAILURE() << request << ": ReadBlock read";
      }
      catch (const std::runtime_error& error)
      {
        EXPECT_EQ(std::string(error.what()).rfind(kxImageSource::kOutsideText, 0), 0u)
          << request << ": " << error.what();
      }
      EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](uint8_t byte) { return byte == 0xab; }))
        << request << ": the block was read";
    }
    // The empty request at the bottom edge lies inside.
    source->ReadRows(0, 0, 0, height, 0, nullptr);
  }
}
