#include "kxIcsFormat.h"

#include <sys/stat.h>

#include <cstring>

#include <gtest/gtest.h>
#include <zlib.h>

#include "kxGzipStream.h"
#include "kxRawFile.h"
#include "kxSourceTestFiles.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxVxfTestReader.h"

namespace
{
std::string IcsSample()
{
  return kxTestSandbox::GetTestDataFolder() + "ics/chromo3d.ics";
}

bool HasIcsSample()
{
  struct stat info;
  return stat(IcsSample().c_str(), &info) == 0;
}

std::string Gzip(const std::string& data)
{
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, data.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// 16-bit samples of a 3 x 2 image with 2 channels (channel before z) and 2
// planes: 1000 z + 100 c + 10 y + x, stored big-endian.
std::string MakeSamples()
{
  std::string data;
  for (int z = 0; z < 2; ++z)
    for (int c = 0; c < 2; ++c)
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
        {
          const int value = 1000 * z + 100 * c + 10 * y + x;
          data += static_cast<char>(value >> 8);
          data += static_cast<char>(value & 0xff);
        }
  return data;
}

std::string MakeHeader(const std::string& version, const std::string& extra)
{
  return "\t\nics_version\t" + version +
         "\nfilename\tcells\nlayout\tparameters\t5\nlayout\torder\tbits\tx\ty\tch\tz\n"
         "layout\tsizes\t16\t3\t2\t2\t2\nlayout\tsignificant_bits\t12\n"
         "representation\tformat\tinteger\nrepresentation\tsign\tunsigned\n"
         "representation\tbyte_order\t2\t1\n" +
         extra;
}

struct cFormCase
{
  const char* mName;
  // Written as NAME.ics, and as NAME.ids when not empty.
  std::string mHeader;
  std::string mData;
  int mFiles;
  // Micrometres, 0 for unknown.
  double mVoxelX;
  double mVoxelZ;
};

using kxIcsFormTest = testing::TestWithParam<cFormCase>;
} // namespace

TEST_P(kxIcsFormTest, ReadsTheSamplesWhereverTheHeaderPutsThem)
{
  const cFormCase& row = GetParam();
  const std::string folder = kxTestSandbox::MakeFolder("ics-form");
  kxWriteTestFile(folder + "cells.ics", row.mHeader);
  if (!row.mData.empty())
    kxWriteTestFile(folder + "cells.ids", row.mData);
  const std::vector<kxImageDescription> images = kxIcsFormat::Describe(folder + "cells.ics");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(static_cast<int>(images[0].mGeometry.mFiles.size()), row.mFiles);
  EXPECT_TRUE(images[0].mWarnings.empty());
  auto source = kxIcsFormat::Open(folder + "cells.ics", 0, nullptr);
  const kxImageGeometry& geometry = source->GetGeometry();
  ASSERT_EQ(geometry.mType, kxElementType::UInt16);
  ASSERT_EQ(geometry.mSizeX, 3u);
  ASSERT_EQ(geometry.mSizeY, 2u);
  ASSERT_EQ(geometry.mSizeC, 2u);
  ASSERT_EQ(geometry.mSizeZ, 2u);
  EXPECT_DOUBLE_EQ(geometry.mVoxelSizeX, row.mVoxelX);
  EXPECT_DOUBLE_EQ(geometry.mVoxelSizeZ, row.mVoxelZ);
  // Channels are stored within planes: the second channel goes back in the stream.
  for (int c = 0; c < 2; ++c)
    for (int z = 0; z < 2; ++z)
    {
      const std::vector<uint8_t> plane = kxReadTestPlane(*source, 0, c, z, 1);
      uint16_t values[6];
      std::memcpy(values, plane.data(), sizeof(values));
      for (int i = 0; i < 6; ++i)
        ASSERT_EQ(values[i], 1000 * z + 100 * c + 10 * (i / 3) + i % 3) << "z " << z << " c " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(
  Forms, kxIcsFormTest,
  testing::Values(
    cFormCase{"RawIds",
              MakeHeader("1.0", "parameter\tscale\t1\t0.1\t0.1\t1\t0.25\n"
                                "parameter\tunits\tbits\tmicrometer\tmicrometer\tundefined\tnm\n"),
              MakeSamples(), 2, 0.1, 0.00025},
    cFormCase{
      "GzipIds",
      MakeHeader("1.0", "representation\tcompression\tgzip\nparameter\tscale\t1\t0.1\t0.1\t1\t0.25\n"),
      Gzip(MakeSamples()), 2, 0, 0},
    cFormCase{
      "SingleFile",
      MakeHeader(
        "2.0", "parameter\tscale\t1\t2\t2\t1\t3\nparameter\tunits\tbits\tum\tum\tundefined\tum\nend\n") +
        MakeSamples(),
      "", 1, 2, 3},
    cFormCase{"SingleFileGzip",
              MakeHeader("2.0", "representation\tcompression\tgzip\nend\n") + Gzip(MakeSamples()), "", 1,
              0, 0}),
  kxTestRowName());

namespace
{
struct cHeaderWarningCase
{
  const char* mName;
  // What the header line of MakeHeader becomes.
  const char* mLine;
  const char* mReplacement;
  const char* mWarning;
};

using kxIcsHeaderWarningTest = testing::TestWithParam<cHeaderWarningCase>;
} // namespace

// A header the reader reads past says first what it means for the samples,
// then which ICS field led to it.
TEST_P(kxIcsHeaderWarningTest, SaysHowTheSamplesAreReadThenWhy)
{
  const cHeaderWarningCase& row = GetParam();
  std::string header = MakeHeader("1.0", "");
  header.replace(header.find(row.mLine), std::strlen(row.mLine), row.mReplacement);
  const std::string folder = kxTestSandbox::MakeFolder("ics-warning");
  kxWriteTestFile(folder + "cells.ics", header);
  kxWriteTestFile(folder + "cells.ids", MakeSamples());
  const std::vector<kxImageDescription> images = kxIcsFormat::Describe(folder + "cells.ics");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].mWarnings, std::vector<std::string>{row.mWarning});
}

INSTANTIATE_TEST_SUITE_P(
  Headers, kxIcsHeaderWarningTest,
  testing::Values(
    cHeaderWarningCase{"SignificantBitsBeyondTheSamples", "significant_bits\t12", "significant_bits\t20",
                       "the samples are read as stored, 16 bits each, though the ICS header "
                       "says 20 bits are significant"},
    cHeaderWarningCase{"NoByteOrder", "representation\tbyte_order\t2\t1\n", "",
                       "the samples are read as little-endian: the ICS header gives no "
                       "byte order"}),
  kxTestRowName());

TEST(kxIcsFormatTest, DescribesTheSampleFromItsHeader)
{
  if (!HasIcsSample())
    GTEST_SKIP() << "no test data at " << IcsSample();
  const std::vector<kxImageDescription> images = kxIcsFormat::Describe(IcsSample());
  ASSERT_EQ(images.size(), 1u);
  const kxImageGeometry& geometry = images[0].mGeometry;
  EXPECT_EQ(geometry.mSizeX, 160u);
  EXPECT_EQ(geometry.mSizeY, 140u);
  EXPECT_EQ(geometry.mSizeZ, 16u);
  EXPECT_EQ(geometry.mType, kxElementType::UInt8);
  // No "parameter scale": unknown on every axis.
  EXPECT_EQ(geometry.mVoxelSizeX, 0);
  EXPECT_EQ(geometry.mVoxelSizeY, 0);
  EXPECT_EQ(geometry.mVoxelSizeZ, 0);
  const std::string ids = kxTestSandbox::GetTestDataFolder() + "ics/chromo3d.ids";
  EXPECT_EQ(geometry.mFiles, (std::vector<std::string>{IcsSample(), ids}));

  const std::string bytes = kxReadWholeTestFile(ids);
  auto source = kxIcsFormat::Open(IcsSample(), 0, nullptr);
  for (uint64_t z : {0, 9, 15})
  {
    const std::vector<uint8_t> plane = kxReadTestPlane(*source, 0, 0, z);
    EXPECT_EQ(std::string(plane.begin(), plane.end()), bytes.substr(z * 160 * 140, 160 * 140)) << z;
  }
}

namespace
{
using kxIcsDamageTest = testing::TestWithParam<kxDamageCase>;
} // namespace

TEST_P(kxIcsDamageTest, EndsWithAnErrorThatNamesTheDamage)
{
  const kxDamageCase& row = GetParam();
  std::string header = MakeHeader("1.0", "");
  header.replace(row.mOffset, row.mBytes.size(), row.mBytes);
  if (row.mLength)
    header.resize(row.mLength);
  const std::string folder = kxTestSandbox::MakeFolder("ics-damage");
  kxWriteTestFile(folder + "cells.ics", header);
  kxWriteTestFile(folder + "cells.ids", MakeSamples());
  const std::string error = kxDescribeError(folder + "cells.ics", kxIcsFormat::Describe);
  EXPECT_NE(error.find(row.mError), std::string::npos) << "error: " << error;
}

// Offsets into MakeHeader's text.
INSTANTIATE_TEST_SUITE_P(
  Damage, kxIcsDamageTest,
  testing::Values(kxDamageCase{"UnknownAxis", 75, "qq", 0, "axis \"qq\" of 2 is not read"},
                  kxDamageCase{"SizesCut", 0, "", 100, "order and sizes missing"},
                  kxDamageCase{"ByteOrderOfFourBytes", 216, "4\t3\t2\t1\n", 0, "byte order does not fit"},
                  kxDamageCase{"Complex", 153, "complex", 0, "complex samples of 16 bits"}),
  kxTestRowName());

TEST(kxIcsFormatTest, NamesAMissingDataFile)
{
  const std::string folder = kxTestSandbox::MakeFolder("ics-alone");
  kxWriteTestFile(folder + "cells.ics", MakeHeader("1.0", ""));
  EXPECT_THROW(
    try { kxIcsFormat::Describe(folder + "cells.ics"); } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), folder + "cells.ids: the data file is missing");
      throw;
    },
    std::runtime_error);
}

namespace
{
struct cDataFileCase
{
  const char* mName;
  // The data file given and the header beside it, not written when empty.
  const char* mData;
  const char* mHeaderName;
  std::string mHeader;
  // What the reason says, "" when the header's image is described.
  const char* mError;
};

using kxIcsDataFileTest = testing::TestWithParam<cDataFileCase>;
} // namespace

// A data file given alone is its header's image, read from both files; a
// data file of no header's is no image, with why.
TEST_P(kxIcsDataFileTest, StandsForItsHeadersImage)
{
  const cDataFileCase& row = GetParam();
  const std::string folder = kxTestSandbox::MakeFolder("ics-data-file");
  const std::string data = folder + row.mData;
  const std::string header = folder + row.mHeaderName;
  kxWriteTestFile(data, MakeSamples());
  if (!row.mHeader.empty())
    kxWriteTestFile(header, row.mHeader);
  if (*row.mError)
  {
    const std::string error = kxDescribeError(data, kxIcsFormat::Describe);
    EXPECT_NE(error.find(row.mError), std::string::npos) << "error: " << error;
    return;
  }
  const std::vector<kxImageDescription> images = kxIcsFormat::Describe(data);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].mPath, header);
  EXPECT_EQ(images[0].mGeometry.mFiles, (std::vector<std::string>{header, data}));
  auto source = kxIcsFormat::Open(data, 0, nullptr);
  const std::vector<uint8_t> plane = kxReadTestPlane(*source, 0, 1, 1, 1);
  uint16_t values[6];
  std::memcpy(values, plane.data(), sizeof(values));
  EXPECT_EQ(values[4], 1111);
}

INSTANTIATE_TEST_SUITE_P(
  DataFiles, kxIcsDataFileTest,
  testing::Values(cDataFileCase{"BesideItsHeader", "cells.ids", "cells.ics", MakeHeader("1.0", ""), ""},
                  cDataFileCase{"UpperCase", "CELLS.IDS", "CELLS.ICS", MakeHeader("1.0", ""), ""},
                  cDataFileCase{"HeaderMissing", "cells.ids", "cells.ics", "",
                                "cells.ics of this data file is missing"},
                  cDataFileCase{"HeaderKeepsItsOwnSamples", "cells.ids", "cells.ics",
                                MakeHeader("2.0", "end\n") + MakeSamples(),
                                "keeps its samples in another file"}),
  kxTestRowName());

namespace
{
struct cLimitCase
{
  const char* mName;
  std::string mHeader;
  uint64_t mDataBytes;
  const char* mError;
};

using kxIcsLimitTest = testing::TestWithParam<cLimitCase>;
} // namespace

// Sizes a header may claim before a single sample is read.
TEST_P(kxIcsLimitTest, RefusesSizesTheDataCannotHold)
{
  const cLimitCase& row = GetParam();
  const std::string folder = kxTestSandbox::MakeFolder("ics-limit");
  kxWriteTestFile(folder + "cells.ics", row.mHeader);
  kxWriteTestFile(folder + "cells.ids", std::string(row.mDataBytes, '\0'));
  const std::string error = kxDescribeError(folder + "cells.ics", kxIcsFormat::Describe);
  EXPECT_NE(error.find(row.mError), std::string::npos) << "error: " << error;
}

INSTANTIATE_TEST_SUITE_P(
  Limits, kxIcsLimitTest,
  testing::Values(cLimitCase{"ManyChannels",
                             "\t\nics_version\t1.0\nlayout\torder\tbits\tx\ty\tch\n"
                             "layout\tsizes\t8\t1\t1\t5000\n",
                             5000, "ICS image of 5000 channels"},
                  // 2 GiB of samples from 1 MiB of gzip data.
                  cLimitCase{"MoreThanGzipCanHold",
                             "\t\nics_version\t1.0\nlayout\torder\tbits\tx\ty\tz\n"
                             "layout\tsizes\t8\t1024\t1024\t2048\n"
                             "representation\tcompression\tgzip\n",
                             1 << 20, "cannot hold the image"}),
  kxTestRowName());

TEST(kxIcsFormatTest, EndsAConversionOfCutCompressedDataWithAnError)
{
  const std::string folder = kxTestSandbox::MakeFolder("ics-cut");
  kxWriteTestFile(folder + "cells.ics", MakeHeader("1.0", "representation\tcompression\tgzip\n"));
  const std::string data = Gzip(MakeSamples());
  kxWriteTestFile(folder + "cells.ids", data.substr(0, data.size() / 2));
  auto source = kxIcsFormat::Open(folder + "cells.ics", 0, nullptr);
  EXPECT_THROW(kxReadTestPlane(*source, 0, 1, 1), std::runtime_error);
}

// Eight channels inside 8 planes of 256 x 256 16-bit samples (8 MiB) of
// noise over a ramp, little-endian.
constexpr uint64_t kSide = 256;
constexpr uint64_t kChannels = 8;
constexpr uint64_t kPlanes = 8;
constexpr uint64_t kPlaneBytes = kSide * kSide * 2;

std::string MakeChannelsInsidePlanes()
{
  std::string samples(kPlanes * kChannels * kPlaneBytes, '\0');
  uint32_t noise = 1;
  for (uint64_t i = 0; i < samples.size(); i += 2)
  {
    noise = noise * 1103515245 + 12345;
    const uint32_t value = 1000 + (i / 2 % kSide) + (noise >> 26);
    samples[i] = static_cast<char>(value & 0xFF);
    samples[i + 1] = static_cast<char>(value >> 8);
  }
  return samples;
}

// Those samples read as the writer reads them: each channel over all planes
// in bands of 16 rows. The checkpoints let each channel after the first decompress its
// own planes only, where starting over for each would decompress the
// stream nearly once per channel.
TEST(kxIcsFormatTest, DecompressesChannelsInsidePlanesAboutTwice)
{
  const std::string samples = MakeChannelsInsidePlanes();
  const std::string path = kxTestSandbox::MakeFolder("ics-channels") + "cells.ids";
  kxWriteTestFile(path, Gzip(samples));
  kxGzipStream stream(std::make_shared<const kxRawFile>(path), 0, samples.size());
  std::vector<uint8_t> band(16 * kSide * 2);
  for (uint64_t c = 0; c < kChannels; ++c)
    for (uint64_t z = 0; z < kPlanes; ++z)
      for (uint64_t row = 0; row < kSide; row += 16)
      {
        const uint64_t offset = (z * kChannels + c) * kPlaneBytes + row * kSide * 2;
        stream.Read(offset, band.size(), band.data());
        ASSERT_EQ(std::memcmp(band.data(), samples.data() + offset, band.size()), 0)
          << "c " << c << " z " << z << " row " << row;
      }
  // The first channel's pass decompresses the stream up to its last plane,
  // each later one its planes and a step before each at most.
  EXPECT_LE(stream.GetInflatedBytes(),
            samples.size() + (kChannels - 1) * kPlanes * (kPlaneBytes + kxGzipStream::kMinStepBytes));
}

// What a stream holds is bounded by its size: a small one keeps the few
// checkpoints its size has steps for, a large one all it may.
TEST(kxIcsFormatTest, HoldsNoMoreCheckpointsThanItsSizeHasSteps)
{
  const std::string path = kxTestSandbox::MakeFolder("ics-held") + "cells.ids";
  kxWriteTestFile(path, Gzip(std::string(300000, 'a')));
  const auto file = std::make_shared<const kxRawFile>(path);
  EXPECT_LE(kxGzipStream(file, 0, 300000).GetHeldBytes(),
            file->GetSize() + 300000 + (256u << 10) + 2 * kxGzipStream::kCheckpointBytes);
  EXPECT_GE(kxGzipStream(file, 0, 1ull << 40).GetHeldBytes(),
            kxGzipStream::kMaxCheckpoints * kxGzipStream::kCheckpointBytes);
}

// The bytes a stream has passed, read again on several threads at once,
// each from the checkpoint before them; bytes not yet passed are refused.
TEST(kxIcsFormatTest, ReadsBehindTheStreamOnSeveralThreads)
{
  const std::string samples = MakeChannelsInsidePlanes();
  const std::string path = kxTestSandbox::MakeFolder("ics-behind") + "cells.ids";
  kxWriteTestFile(path, Gzip(samples));
  kxGzipStream stream(std::make_shared<const kxRawFile>(path), 0, samples.size());
  std::vector<uint8_t> band(kPlaneBytes);
  EXPECT_FALSE(stream.ReadBehind(0, band.size(), band.data()));
  stream.Read(samples.size() - band.size(), band.size(), band.data());
  std::vector<std::vector<uint8_t>> planes(kChannels * kPlanes, std::vector<uint8_t>(kPlaneBytes));
  std::vector<uint8_t> served(planes.size(), 0);
  kxRunOnTestThreads(planes.size(), [&](std::size_t k) {
    served[k] = stream.ReadBehind(k * kPlaneBytes, kPlaneBytes, planes[k].data());
  });
  // All but the last step of the stream lie behind its last checkpoint,
  // which the end of the stream is not.
  const uint64_t step =
    std::max(kxGzipStream::kMinStepBytes, samples.size() / kxGzipStream::kMaxCheckpoints);
  for (std::size_t k = 0; k < planes.size(); ++k)
  {
    ASSERT_EQ(served[k] != 0, (k + 1) * kPlaneBytes <= (samples.size() - 1) / step * step)
      << "plane " << k;
    if (served[k])
      ASSERT_EQ(std::memcmp(planes[k].data(), samples.data() + k * kPlaneBytes, kPlaneBytes), 0)
        << "plane " << k;
  }
  EXPECT_LE(stream.GetInflatedBehindBytes(), planes.size() * (kPlaneBytes + step));
}

// A file whose channels lie inside its planes, converted as the writer
// reads it: the first channel in turn, the later ones on the runner's
// threads from the stream's checkpoints, every sample as stored. Each
// later channel's planes go to the workers, a group each, but the last,
// which lies past the checkpoint the stream last kept.
TEST(kxIcsFormatTest, ReadsChannelsInsidePlanesInBlocksAsStored)
{
  const std::string samples = MakeChannelsInsidePlanes();
  const std::string folder = kxTestSandbox::MakeFolder("ics-blocks");
  kxWriteTestFile(folder + "cells.ics",
                  "\t\nics_version\t1.0\nfilename\tcells\nlayout\tparameters\t5\n"
                  "layout\torder\tbits\tx\ty\tch\tz\nlayout\tsizes\t16\t256\t256\t8\t8\n"
                  "representation\tformat\tinteger\nrepresentation\tsign\tunsigned\n"
                  "representation\tbyte_order\t1\t2\nrepresentation\tcompression\tgzip\n");
  kxWriteTestFile(folder + "cells.ids", Gzip(samples));
  auto source = kxIcsFormat::Open(folder + "cells.ics", 0, nullptr);
  std::vector<uint8_t> planes(kPlanes * kPlaneBytes);
  for (uint64_t c = 0; c < kChannels; ++c)
  {
    std::vector<kxImageSource::cRowRead> reads;
    for (uint64_t z = 0; z < kPlanes; ++z)
      for (uint64_t row = 0; row < kSide; row += 16)
        reads.push_back({0, c, z, row, 16, planes.data() + z * kPlaneBytes + row * kSide * 2});
    source->ReadBlock(reads, kxRunOnTestThreads);
    for (uint64_t z = 0; z < kPlanes; ++z)
      ASSERT_EQ(std::memcmp(planes.data() + z * kPlaneBytes,
                            samples.data() + (z * kChannels + c) * kPlaneBytes, kPlaneBytes),
                0)
        << "c " << c << " z " << z;
  }
  const kxImageSource::cDecodeCounts counts = source->GetDecodeCounts();
  EXPECT_EQ(counts.mOnWorkers, (kChannels - 1) * (kPlanes - 1)) << "groups read on the runner's threads";
  EXPECT_EQ(counts.mOnReadingThread, 0u) << "groups left to the reading thread";
}
