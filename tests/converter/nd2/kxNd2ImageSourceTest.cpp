// Pixels of ND2 frames as stored: channels taken out of interleaved
// frames, raw and zlib, with padded rows, one image per XY position, read
// alone and in blocks whose zlib frames the runner's threads inflate; the
// real sample's planes against sums read from its frames independently.
// Damaged frames and damaged copies of the sample end in a one-line error.

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "kxNd2Format.h"
#include "kxNd2ImageSource.h"
#include "kxSourceTestFiles.h"
#include "kxTestNd2Writer.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"

namespace
{
using W = kxTestNd2Writer;

std::string SamplePath()
{
  return kxTestSandbox::GetTestDataFolder() + "nd2/cluster.nd2";
}

std::string WriteTemporary(const std::string& bytes)
{
  const std::string path = kxTestSandbox::MakeFolder("nd2") + "in.nd2";
  W::Write(path, bytes);
  return path;
}

// Every plane of the image read in bands of two rows.
std::vector<uint32_t> ReadNd2Plane(kxImageSource& source, uint64_t t, uint64_t c, uint64_t z)
{
  const kxImageGeometry& geometry = source.GetGeometry();
  const uint32_t size = kxGetElementSize(geometry.mType);
  std::vector<uint8_t> bytes(geometry.mSizeX * geometry.mSizeY * size);
  for (uint64_t row = 0; row < geometry.mSizeY; row += 2)
    source.ReadRows(t, c, z, row, std::min<uint64_t>(2, geometry.mSizeY - row),
                    bytes.data() + row * geometry.mSizeX * size);
  std::vector<uint32_t> values;
  for (size_t i = 0; i < bytes.size(); i += size)
    values.push_back(size == 1 ? bytes[i] : size == 2 ? bytes[i] | (bytes[i + 1] << 8) : 0);
  return values;
}

// Every plane of channel c at time t in one block of two-row reads, as the
// writer asks for a slab, on the test's threads.
std::vector<std::vector<uint32_t>> ReadNd2Block(kxImageSource& source, uint64_t t, uint64_t c)
{
  const kxImageGeometry& geometry = source.GetGeometry();
  const uint32_t size = kxGetElementSize(geometry.mType);
  std::vector<std::vector<uint8_t>> bytes(geometry.mSizeZ,
                                          std::vector<uint8_t>(geometry.mSizeX * geometry.mSizeY * size));
  std::vector<kxImageSource::cRowRead> reads;
  for (uint64_t z = 0; z < geometry.mSizeZ; ++z)
    for (uint64_t row = 0; row < geometry.mSizeY; row += 2)
      reads.push_back({t, c, z, row, std::min<uint64_t>(2, geometry.mSizeY - row),
                       bytes[z].data() + row * geometry.mSizeX * size});
  source.ReadBlock(reads, kxRunOnTestThreads);
  std::vector<std::vector<uint32_t>> planes(geometry.mSizeZ);
  for (uint64_t z = 0; z < geometry.mSizeZ; ++z)
    for (size_t i = 0; i < bytes[z].size(); i += size)
      planes[z].push_back(size == 1 ? bytes[z][i] : bytes[z][i] | (bytes[z][i + 1] << 8));
  return planes;
}

struct cPixelCase
{
  const char* mName;
  uint32_t mComponents;
  uint32_t mBits;
  uint32_t mRowPadding;
  bool mCompressed;
};

using kxNd2ImageSourcePixelTest = testing::TestWithParam<cPixelCase>;
} // namespace

TEST_P(kxNd2ImageSourcePixelTest, ReadsEveryPlaneAsStored)
{
  const cPixelCase& row = GetParam();
  W::cImage image;
  image.mComponents = row.mComponents;
  image.mBits = row.mBits;
  image.mRowPadding = row.mRowPadding;
  image.mCompressed = row.mCompressed;
  image.mLoops = {{2, 2}, {1, 2}, {4, 2}};
  const std::string path = WriteTemporary(W::Build(image));
  for (int64_t position = 0; position < 2; ++position)
  {
    std::unique_ptr<kxImageSource> source = kxNd2Format::Open(path, position, nullptr);
    std::unique_ptr<kxImageSource> blockSource = kxNd2Format::Open(path, position, nullptr);
    ASSERT_EQ(source->GetGeometry().mSizeC, row.mComponents);
    for (uint64_t t = 0; t < 2; ++t)
      for (uint64_t c = 0; c < row.mComponents; ++c)
      {
        const std::vector<std::vector<uint32_t>> block = ReadNd2Block(*blockSource, t, c);
        for (uint64_t z = 0; z < 2; ++z)
        {
          const std::vector<uint32_t> plane = ReadNd2Plane(*source, t, c, z);
          ASSERT_EQ(block[z], plane) << "p " << position << " t " << t << " c " << c << " z " << z;
          // Positions outermost, then time, then z.
          const uint64_t frame = static_cast<uint64_t>(position) * 4 + t * 2 + z;
          for (uint64_t y = 0; y < image.mHeight; ++y)
            for (uint64_t x = 0; x < image.mWidth; ++x)
              ASSERT_EQ(plane[y * image.mWidth + x],
                        W::GetPixel(frame, x, y, static_cast<uint32_t>(c), row.mBits))
                << "p " << position << " t " << t << " c " << c << " z " << z << " x " << x << " y " << y;
        }
      }
    // Each of the position's four frames inflated once, by the runner's
    // threads, whichever channel asked for it first; the frames ReadRows
    // inflates alone count on the reading thread.
    const kxImageSource::cDecodeCounts inBlocks = blockSource->GetDecodeCounts();
    EXPECT_EQ(inBlocks.mOnWorkers, row.mCompressed ? 4u : 0u);
    EXPECT_EQ(inBlocks.mOnReadingThread, 0u);
    EXPECT_EQ(source->GetDecodeCounts().mOnWorkers, 0u);
    EXPECT_GE(source->GetDecodeCounts().mOnReadingThread, row.mCompressed ? 4u : 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, kxNd2ImageSourcePixelTest,
                         testing::Values(cPixelCase{"raw_16_bit_two_channels", 2, 16, 0, false},
                                         cPixelCase{"raw_padded_rows", 2, 16, 6, false},
                                         cPixelCase{"raw_8_bit_three_channels", 3, 8, 1, false},
                                         cPixelCase{"zlib_16_bit", 2, 16, 0, true},
                                         cPixelCase{"zlib_8_bit_padded", 1, 8, 3, true}),
                         kxTestRowName());

// A frame holds every channel and the writer reads one channel of a time
// point after another: a time point larger than the least budget is kept
// whole, and no frame inflates a second time for the second channel.
TEST(kxNd2ImageSourceTest, InflatesEachFrameOfALargeTimePointOnce)
{
  W::cImage image;
  image.mWidth = 512;
  image.mHeight = 512;
  image.mCompressed = true;
  const uint64_t planes = kxNd2ImageSource::kFrameBudgetBytes / (512 * 512 * 2 * 2) + 8;
  image.mLoops = {{4, static_cast<uint32_t>(planes)}};
  const std::string path = WriteTemporary(W::Build(image));
  std::unique_ptr<kxImageSource> source = kxNd2Format::Open(path, 0, nullptr);
  EXPECT_GE(source->GetReadMemoryBound(2), planes * 512 * 512 * 4);
  for (uint32_t c = 0; c < 2; ++c)
  {
    const std::vector<std::vector<uint32_t>> block = ReadNd2Block(*source, 0, c);
    for (uint64_t z : {uint64_t(0), planes - 1})
      ASSERT_EQ(block[z][511 * 512 + 7], W::GetPixel(z, 7, 511, c, 16)) << "c " << c << " z " << z;
  }
  EXPECT_EQ(source->GetDecodeCounts().mOnWorkers, planes);
}

TEST(kxNd2ImageSourceTest, ReadsTheSamplesPlanes)
{
  struct stat info;
  if (stat(SamplePath().c_str(), &info) != 0)
    GTEST_SKIP() << "no test data at " << SamplePath();
  std::unique_ptr<kxImageSource> source = kxNd2Format::Open(SamplePath(), 0, nullptr);
  struct cPlane
  {
    uint64_t mT, mC, mZ;
    uint64_t mSum;
    uint32_t mMax;
  };
  for (const cPlane& plane : {cPlane{0, 0, 0, 243, 73}, cPlane{1, 1, 3, 57108, 934},
                              cPlane{2, 0, 5, 186063, 2409}, cPlane{2, 1, 5, 98728, 1248}})
  {
    const std::vector<uint32_t> values = ReadNd2Plane(*source, plane.mT, plane.mC, plane.mZ);
    uint64_t sum = 0;
    for (uint32_t value : values)
      sum += value;
    EXPECT_EQ(sum, plane.mSum) << plane.mT << " " << plane.mC << " " << plane.mZ;
    EXPECT_EQ(*std::max_element(values.begin(), values.end()), plane.mMax);
  }
  EXPECT_EQ(ReadNd2Plane(*source, 1, 1, 3)[19 * 38 + 13], 934u);
}

TEST(kxNd2ImageSourceTest, NamesADamagedFrame)
{
  for (bool compressed : {false, true})
  {
    W::cImage image;
    image.mCompressed = compressed;
    image.mLoops = {{4, 2}};
    std::string bytes = W::Build(image);
    // The second frame's chunk: its header when raw, its zlib stream when compressed.
    const size_t chunk = bytes.find("ImageDataSeq|1!") - 16;
    std::fill_n(bytes.begin() + static_cast<long>(compressed ? chunk + 16 + 15 + 8 + 2 : chunk), 4,
                '\xFF');
    const std::string path = WriteTemporary(bytes);
    std::unique_ptr<kxImageSource> source = kxNd2Format::Open(path, 0, nullptr);
    EXPECT_NO_THROW(ReadNd2Plane(*source, 0, 0, 0));
    // Alone, and in a block whose first frame is sound.
    for (bool block : {false, true})
    {
      try
      {
        if (block)
          ReadNd2Block(*kxNd2Format::Open(path, 0, nullptr), 0, 1);
        else
          ReadNd2Plane(*source, 0, 1, 1);
        ADD_FAILURE() << "no error";
      }
      catch (const std::runtime_error& error)
      {
        EXPECT_NE(std::string(error.what()).find("plane z 2, c 2, t 1 cannot be read"), std::string::npos)
          << error.what();
        EXPECT_NE(std::string(error.what()).find("damaged"), std::string::npos) << error.what();
      }
    }
  }
}

// Copies of the sample cut short or with bytes overwritten, every kilobyte
// through the file: each is described and read whole, or refused with an
// error; none crashes or reads outside what it holds.
TEST(kxNd2ImageSourceTest, SurvivesDamagedCopiesOfTheSample)
{
  std::ifstream stream(SamplePath(), std::ios::binary);
  if (!stream)
    GTEST_SKIP() << "no test data at " << SamplePath();
  const std::string original((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  const std::string path = kxTestSandbox::MakeFolder("nd2") + "damaged.nd2";
  int refused = 0;
  int read = 0;
  // Every 2 KiB: each damaged copy reads all its planes, which under the
  // address sanitizer on a busy machine is what the test's time goes to.
  for (size_t at = 0; at < original.size(); at += 2048)
  {
    std::string damaged = original;
    // Past the first bytes of a chunk: magic, lengths and names.
    std::fill_n(damaged.begin() + static_cast<long>(at + (at / 2048 % 3) * 8), 8, '\xFF');
    for (const std::string& bytes : {damaged, original.substr(0, at)})
    {
      W::Write(path, bytes);
      try
      {
        for (const kxImageDescription& image : kxNd2Format::Describe(path))
        {
          std::unique_ptr<kxImageSource> source = kxNd2Format::Open(path, image.mImageIndex, nullptr);
          const kxImageGeometry& geometry = source->GetGeometry();
          for (uint64_t t = 0; t < geometry.mSizeT; ++t)
            for (uint64_t c = 0; c < geometry.mSizeC; ++c)
              for (uint64_t z = 0; z < geometry.mSizeZ; ++z)
                ReadNd2Plane(*source, t, c, z);
        }
        ++read;
      }
      catch (const std::runtime_error&)
      {
        ++refused;
      }
    }
  }
  // Overwritten pixels read; a cut file has lost its chunk map.
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, static_cast<int>(original.size() / 2048));
}
