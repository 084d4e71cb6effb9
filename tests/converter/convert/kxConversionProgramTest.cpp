
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "kxConverterRun.h"
#include "kxProcessRunner.h"
#include "kxScopedEnvironmentVariable.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxTestTiffWriter.h"
#include "kxVxfTestReader.h"

#include <tiffio.h>

// The built converter's conversion mode end to end: real TIFF inputs, the
// protocol read through the process runner.
namespace
{
// An uncompressed 16-bit stack in strips of 16 rows.
void WriteStack(const std::string& path, uint32_t width, uint32_t height, uint32_t pages,
                kxTestTiffWriter::cValue value = {})
{
  kxTestTiffWriter tiff;
  tiff.mWidth = width;
  tiff.mHeight = height;
  tiff.mPages = pages;
  tiff.mBits = 16;
  tiff.mRowsPerStrip = 16;
  if (value)
    tiff.mValue = std::move(value);
  tiff.Write(path);
}

TEST(kxConversionProgramTest, ConvertsATiffStackVoxelForVoxel)
{
  const std::string folder = kxTestSandbox::MakeFolder("program");
  kxTestTiffWriter tiff;
  tiff.mWidth = 300;
  tiff.mHeight = 70;
  tiff.mPages = 18;
  tiff.mBits = 16;
  tiff.mRowsPerStrip = 7;
  tiff.mValue = [](uint32_t x, uint32_t y, uint32_t page, uint32_t) {
    return double((x * 7 + y * 13 + page * 31) % 65536);
  };
  tiff.Write(folder + "in.tif");

  const kxConverterRun run = kxConverterRun::Run(
    {"--convert", "-i", folder + "in.tif", "-o", folder + "out.vxf", "--compression", "13"});
  ASSERT_EQ(run.mExitCode, 0) << run.mOutput << run.mError;
  EXPECT_EQ(run.mOutput.rfind("progress read=0 write=0\n", 0), 0u);
  EXPECT_EQ(kxConverterRun::GetLastLine(run.mOutput), "done");
  const kxVxfTestLevel level = kxReadVxfTestLevel(folder + "out.vxf", 0);
  ASSERT_EQ(level.mShape, (std::array<hsize_t, 5>{1, 1, 18, 70, 300}));
  std::size_t mismatches = 0;
  for (hsize_t z = 0; z < 18; ++z)
  {
    for (hsize_t y = 0; y < 70; ++y)
      for (hsize_t x = 0; x < 300; ++x)
        mismatches += level.At(0, 0, z, y, x) != tiff.mValue(x, y, z, 0);
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(kxListTestFolder(folder), (std::set<std::string>{"in.tif", "out.vxf"}));
}

// Values constant on blocks of 512 x 512, so that every level of the
// pyramid (down to 256 x 256) is the same image, scaled.
uint16_t GetBlockValue(uint64_t x, uint64_t y, uint64_t page)
{
  return static_cast<uint16_t>((x / 512 + 3 * (y / 512) + 7 * page) % 200);
}

// Rows of plane z of level k (`size` wide and high) of a 16-bit .vxf that
// differ from the block values scaled by 2^k.
std::size_t CountMismatchingRows(const std::string& path, int k, hsize_t z, hsize_t size)
{
  const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  const hid_t dataset = H5Dopen2(file, ("levels/" + std::to_string(k)).c_str(), H5P_DEFAULT);
  const hid_t space = H5Dget_space(dataset);
  const hsize_t start[5] = {0, 0, z, 0, 0};
  const hsize_t count[5] = {1, 1, 1, size, size};
  H5Sselect_hyperslab(space, H5S_SELECT_SET, start, nullptr, count, nullptr);
  const hid_t memory = H5Screate_simple(5, count, nullptr);
  std::vector<uint16_t> plane(size * size, 1);
  const herr_t read = H5Dread(dataset, H5T_NATIVE_UINT16, memory, space, H5P_DEFAULT, plane.data());
  H5Sclose(memory);
  H5Sclose(space);
  H5Dclose(dataset);
  H5Fclose(file);
  if (read < 0)
    return size;
  std::size_t mismatches = 0;
  std::vector<uint16_t> expected(size);
  for (hsize_t y = 0; y < size; ++y)
  {
    const hsize_t run = 512 >> k;
    for (hsize_t x = 0; x < size; x += run)
      std::fill_n(expected.begin() + x, run, GetBlockValue(x << k, y << k, z));
    mismatches += std::memcmp(expected.data(), plane.data() + y * size, size * sizeof(uint16_t)) != 0;
  }
  return mismatches;
}

TEST(kxConversionProgramTest, ConvertsPlanesTooLargeToHoldWhole)
{
  // Two 8192 x 8192 16-bit planes (256 MiB, deflated to little) are read
  // in bands of rows.
  const std::string folder = kxTestSandbox::MakeFolder("large");
  const uint32_t size = 8192;
  const uint32_t stripRows = 256;
  TIFF* tiff = TIFFOpen((folder + "in.tif").c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  std::vector<uint16_t> strip(size * stripRows);
  for (uint32_t page = 0; page < 2; ++page)
  {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, size);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, size);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, 1);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, stripRows);
    for (uint32_t y0 = 0; y0 < size; y0 += stripRows)
    {
      for (uint32_t y = 0; y < stripRows; ++y)
        for (uint32_t x = 0; x < size; x += 512)
          std::fill_n(strip.begin() + y * size + x, 512, GetBlockValue(x, y0 + y, page));
      ASSERT_GE(TIFFWriteEncodedStrip(tiff, y0 / stripRows, strip.data(),
                                      static_cast<tmsize_t>(strip.size() * sizeof(uint16_t))),
                0);
    }
    ASSERT_TRUE(TIFFWriteDirectory(tiff));
  }
  TIFFClose(tiff);

  const kxConverterRun run =
    kxConverterRun::Run({"--convert", "-i", folder + "in.tif", "-o", folder + "out.vxf", "--compression",
                         "1", "--threads", "3"},
                        300);
  ASSERT_EQ(run.mExitCode, 0) << run.mOutput << run.mError;
  ASSERT_EQ(kxCountVxfTestLevels(folder + "out.vxf"), 6);
  for (int k = 0; k < 6; ++k)
  {
    for (hsize_t z = 0; z < 2; ++z)
    {
      EXPECT_EQ(CountMismatchingRows(folder + "out.vxf", k, z, size >> k), 0u)
        << "level " << k << ", plane " << z;
    }
  }
}

TEST(kxConversionProgramTest, StoresTheVoxelSizeTheResolutionTagsMean)
{
  const std::string folder = kxTestSandbox::MakeFolder("resolution");
  kxTestTiffWriter tiff;
  tiff.mDescription = "ImageJ=1.54f\nimages=1\nunit=um\n";
  // 32-bit float tags: 0.2 pixels per µm is 5 µm, not 4.999999925.
  tiff.mResolutionPerCm = 0.2;
  tiff.Write(folder + "in.tif");

  const kxConverterRun run =
    kxConverterRun::Run({"--convert", "-i", folder + "in.tif", "-o", folder + "out.vxf"});
  ASSERT_EQ(run.mExitCode, 0) << run.mOutput << run.mError;
  const boost::json::object document =
    boost::json::parse(kxReadVxfTestMetadata(folder + "out.vxf")).as_object();
  EXPECT_EQ(document.at("voxelSize"), boost::json::parse(R"({"x":5,"y":5,"z":null,"unit":"um"})"));
  const std::array<double, 3> voxelSize = kxReadVxfTestLevel(folder + "out.vxf", 0).mVoxelSize;
  EXPECT_TRUE(std::isnan(voxelSize[0]));
  EXPECT_EQ(voxelSize[1], 5.0);
  EXPECT_EQ(voxelSize[2], 5.0);
}

TEST(kxConversionProgramTest, FillsTheGapsOfASeriesWithZerosAndSaysSo)
{
  const std::string folder = kxTestSandbox::MakeFolder("series");
  kxTestTiffWriter tiff;
  tiff.mWidth = 40;
  tiff.mHeight = 30;
  std::string layout = "<FileSeriesLayout>\n";
  for (const int z : {0, 1, 3})
  {
    const std::string name = folder + "img_z" + std::to_string(z) + ".tif";
    tiff.mValue = [z](uint32_t x, uint32_t y, uint32_t, uint32_t) { return double(1 + x + y + 10 * z); };
    tiff.Write(name);
    layout += "<ImageIndex name=\"" + name + "\" x=\"0\" y=\"0\" z=\"" + std::to_string(z) +
              "\" c=\"0\" t=\"0\"/>\n";
  }
  layout += "</FileSeriesLayout>\n";
  std::ofstream(folder + "layout.xml") << layout;

  const kxConverterRun run = kxConverterRun::Run({"--convert", "-i", folder + "img_z0.tif", "-o",
                                                  folder + "s.vxf", "--layout", folder + "layout.xml"});
  ASSERT_EQ(run.mExitCode, 0) << run.mOutput << run.mError;
  EXPECT_NE(run.mOutput.find("\nwarning 1 series positions have no file"), std::string::npos)
    << run.mOutput;
  const kxVxfTestLevel level = kxReadVxfTestLevel(folder + "s.vxf", 0);
  ASSERT_EQ(level.mShape, (std::array<hsize_t, 5>{1, 1, 4, 30, 40}));
  EXPECT_EQ(level.At(0, 0, 1, 5, 6), 1 + 6 + 5 + 10);
  EXPECT_EQ(level.At(0, 0, 2, 5, 6), 0);
  EXPECT_EQ(level.At(0, 0, 3, 29, 39), 1 + 39 + 29 + 30);
}

// The layout goes through the readers' hardened XML entry: a document type
// is refused with the reason, and nothing is written.
TEST(kxConversionProgramTest, RefusesALayoutWithADocumentType)
{
  const std::string folder = kxTestSandbox::MakeFolder("layoutdoctype");
  kxTestTiffWriter tiff;
  tiff.mWidth = 4;
  tiff.mHeight = 3;
  tiff.Write(folder + "a.tif");
  std::ofstream(folder + "layout.xml")
    << "<!DOCTYPE FileSeriesLayout [<!ENTITY n \"" + folder +
         "a.tif\">]>\n<FileSeriesLayout><ImageIndex name=\"&n;\" "
         "x=\"0\" y=\"0\" z=\"0\" c=\"0\" t=\"0\"/></FileSeriesLayout>\n";
  const kxConverterRun run = kxConverterRun::Run(
    {"--convert", "-i", folder + "a.tif", "-o", folder + "s.vxf", "--layout", folder + "layout.xml"});
  EXPECT_EQ(run.mExitCode, 1);
  EXPECT_EQ(kxConverterRun::GetLastLine(run.mOutput),
            "error the layout file declares a document type (line 1)")
    << run.mOutput;
  EXPECT_EQ(kxListTestFolder(folder), (std::set<std::string>{"a.tif", "layout.xml"}));
}

struct cSeriesAsStack
{
  const char* mName;
  uint16_t mCompression;
  uint32_t mRowsPerStrip;
};

std::ostream& operator<<(std::ostream& stream, const cSeriesAsStack& row)
{
  return stream << row.mName;
}

class kxSeriesAsStackTest : public testing::TestWithParam<cSeriesAsStack>
{
};

TEST_P(kxSeriesAsStackTest, ConvertsToTheFileOfTheSamePlanesAsOneStack)
{
  const cSeriesAsStack& row = GetParam();
  const std::string folder = kxTestSandbox::MakeFolder(std::string("asstack_") + row.mName);
  // Edge chunks in X, Y and Z, and a second level.
  kxTestTiffWriter tiff;
  tiff.mWidth = 300;
  tiff.mHeight = 270;
  tiff.mBits = 16;
  tiff.mCompression = row.mCompression;
  tiff.mRowsPerStrip = row.mRowsPerStrip;
  const auto value = [](uint32_t x, uint32_t y, uint32_t z) {
    return double((x * 7 + y * 13 + z * 31) % 65536);
  };
  tiff.mPages = 18;
  tiff.mValue = [&](uint32_t x, uint32_t y, uint32_t page, uint32_t) { return value(x, y, page); };
  tiff.Write(folder + "stack.tif");
  tiff.mPages = 1;
  std::string layout = "<FileSeriesLayout>\n";
  for (uint32_t z = 0; z < 18; ++z)
  {
    const std::string name = folder + "plane_z" + std::to_string(100 + z) + ".tif";
    tiff.mValue = [&, z](uint32_t x, uint32_t y, uint32_t, uint32_t) { return value(x, y, z); };
    tiff.Write(name);
    layout += "<ImageIndex name=\"" + name + "\" x=\"0\" y=\"0\" z=\"" + std::to_string(z) +
              "\" c=\"0\" t=\"0\"/>\n";
  }
  std::ofstream(folder + "layout.xml") << layout + "</FileSeriesLayout>\n";

  const kxConverterRun stack = kxConverterRun::Run(
    {"--convert", "-i", folder + "stack.tif", "-o", folder + "stack.vxf", "--compression", "2"});
  ASSERT_EQ(stack.mExitCode, 0) << stack.mOutput << stack.mError;
  const kxConverterRun series =
    kxConverterRun::Run({"--convert", "-i", folder + "plane_z100.tif", "-o", folder + "series.vxf",
                         "--layout", folder + "layout.xml", "--compression", "2"});
  ASSERT_EQ(series.mExitCode, 0) << series.mOutput << series.mError;
  const int levels = kxCountVxfTestLevels(folder + "stack.vxf");
  ASSERT_EQ(levels, 2);
  ASSERT_EQ(kxCountVxfTestLevels(folder + "series.vxf"), levels);
  for (int k = 0; k < levels; ++k)
  {
    const kxVxfTestLevel expected = kxReadVxfTestLevel(folder + "stack.vxf", k);
    const kxVxfTestLevel level = kxReadVxfTestLevel(folder + "series.vxf", k);
    EXPECT_EQ(level.mShape, expected.mShape) << "level " << k;
    EXPECT_TRUE(level.mValues == expected.mValues) << "level " << k;
  }
  EXPECT_EQ(kxReadVxfTestLevel(folder + "series.vxf", 0).At(0, 0, 17, 269, 299), value(299, 269, 17));
}

INSTANTIATE_TEST_SUITE_P(Members, kxSeriesAsStackTest,
                         testing::Values(cSeriesAsStack{"DeflateOneStrip", COMPRESSION_ADOBE_DEFLATE,
                                                        270},
                                         cSeriesAsStack{"UncompressedStrips", COMPRESSION_NONE, 16}),
                         kxTestRowName());

struct cThreadedConversion
{
  const char* mName;
  uint32_t mSize;
  // Pages of one stack, or members of a series of one page each.
  uint32_t mPlanes;
  bool mSeries;
  const char* mThreads;
};

std::ostream& operator<<(std::ostream& stream, const cThreadedConversion& row)
{
  return stream << row.mName;
}

class kxThreadedConversionTest : public testing::TestWithParam<cThreadedConversion>
{
};

// Every thread of the writer at work, with the file made and renamed
// around them: the sanitizer build runs these (tools/test-sanitizers.sh).
TEST_P(kxThreadedConversionTest, ConvertsEveryPlaneOnAllItsThreads)
{
  const cThreadedConversion& row = GetParam();
  const std::string folder = kxTestSandbox::MakeFolder(std::string("threaded_") + row.mName);
  kxTestTiffWriter tiff;
  tiff.mWidth = row.mSize;
  tiff.mHeight = row.mSize;
  tiff.mBits = 16;
  tiff.mRowsPerStrip = 64;
  tiff.mCompression = COMPRESSION_ADOBE_DEFLATE;
  const auto value = [](uint32_t x, uint32_t y, uint32_t z) { return double(GetBlockValue(x, y, z)); };
  std::vector<std::string> arguments = {"--convert", "-o", folder + "out.vxf", "--threads", row.mThreads};
  if (row.mSeries)
  {
    std::string layout = "<FileSeriesLayout>\n";
    for (uint32_t z = 0; z < row.mPlanes; ++z)
    {
      const std::string name = folder + "plane_z" + std::to_string(1000 + z) + ".tif";
      tiff.mValue = [&, z](uint32_t x, uint32_t y, uint32_t, uint32_t) { return value(x, y, z); };
      tiff.Write(name);
      layout += "<ImageIndex name=\"" + name + "\" x=\"0\" y=\"0\" z=\"" + std::to_string(z) +
                "\" c=\"0\" t=\"0\"/>\n";
    }
    std::ofstream(folder + "layout.xml") << layout + "</FileSeriesLayout>\n";
    arguments.insert(arguments.end(),
                     {"-i", folder + "plane_z1000.tif", "--layout", folder + "layout.xml"});
  }
  else
  {
    tiff.mPages = row.mPlanes;
    tiff.mValue = [&](uint32_t x, uint32_t y, uint32_t page, uint32_t) { return value(x, y, page); };
    tiff.Write(folder + "in.tif");
    arguments.insert(arguments.end(), {"-i", folder + "in.tif"});
  }

  const kxConverterRun run = kxConverterRun::Run(arguments, 300);
  ASSERT_EQ(run.mExitCode, 0) << run.mOutput << run.mError;
  EXPECT_EQ(kxConverterRun::GetLastLine(run.mOutput), "done");
  for (const uint32_t z : {0u, row.mPlanes / 2, row.mPlanes - 1})
    EXPECT_EQ(CountMismatchingRows(folder + "out.vxf", 0, z, row.mSize), 0u) << "plane " << z;
}

INSTANTIATE_TEST_SUITE_P(Inputs, kxThreadedConversionTest,
                         testing::Values(cThreadedConversion{"LargeStack", 2048, 16, false, "8"},
                                         cThreadedConversion{"Series200", 512, 200, true, "4"}),
                         kxTestRowName());

struct cThreadedSample
{
  const char* mName;
  // Under the test data folder.
  const char* mFile;
  std::vector<std::string> mOptions;
};

using kxThreadedSampleConversionTest = testing::TestWithParam<cThreadedSample>;

// A real sample converted on eight threads holds every voxel of its
// conversion on one; the format tests hold the latter to the sample's
// published facts. The sanitizer build runs these too.
TEST_P(kxThreadedSampleConversionTest, EqualsTheConversionOnOneThread)
{
  const cThreadedSample& row = GetParam();
  const std::string input = kxTestSandbox::GetTestDataFolder() + row.mFile;
  if (access(input.c_str(), R_OK) != 0)
    GTEST_SKIP() << "no test data at " << input;
  const std::string folder = kxTestSandbox::MakeFolder(std::string("threaded_") + row.mName);
  std::vector<kxVxfTestLevel> levels;
  for (const char* threads : {"1", "8"})
  {
    const std::string output = folder + threads + ".vxf";
    std::vector<std::string> arguments = {"--convert", "-i", input, "-o", output, "--threads", threads};
    arguments.insert(arguments.end(), row.mOptions.begin(), row.mOptions.end());
    const kxConverterRun run = kxConverterRun::Run(arguments, 300);
    ASSERT_EQ(run.mExitCode, 0) << run.mOutput << run.mError;
    levels.push_back(kxReadVxfTestLevel(output, 0));
  }
  ASSERT_EQ(levels[1].mShape, levels[0].mShape);
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < levels[0].mValues.size(); ++i)
    mismatches += levels[1].mValues[i] != levels[0].mValues[i];
  EXPECT_EQ(mismatches, 0u) << "voxels that differ";
}

INSTANTIATE_TEST_SUITE_P(Samples, kxThreadedSampleConversionTest,
                         testing::Values(cThreadedSample{"Nd2", "nd2/cluster.nd2", {}},
                                         cThreadedSample{
                                           "LifLineScan", "lif/xz-example.lif", {"--image", "0"}}),
                         kxTestRowName());

TEST(kxConversionProgramTest, RefusesASeriesWhoseReadingCannotFitBeforeWriting)
{
  if (kxConverterRun::IsUnderAddressSanitizer())
    GTEST_SKIP() << "an address-space limit cannot be tried under AddressSanitizer";
  // A row of 40 blocks of 4096 x 4096 uint16, one strip each: reading a row
  // of the image keeps 40 decoded strips of 32 MiB, while the slabs of the
  // writer take a few hundred MiB. The members are links to one file.
  const std::string folder = kxTestSandbox::MakeFolder("seriesmemory");
  const std::string outputFolder = folder + "out/";
  ASSERT_EQ(mkdir(outputFolder.c_str(), 0700), 0);
  kxTestTiffWriter tiff;
  tiff.mWidth = 4096;
  tiff.mHeight = 4096;
  tiff.mRowsPerStrip = 4096;
  tiff.mBits = 16;
  tiff.mCompression = COMPRESSION_ADOBE_DEFLATE;
  tiff.mValue = [](uint32_t, uint32_t, uint32_t, uint32_t) { return 0.0; };
  tiff.Write(folder + "block.tif");
  std::string layout = "<FileSeriesLayout>\n";
  for (int x = 0; x < 40; ++x)
  {
    const std::string name = folder + "block_x" + std::to_string(10 + x) + ".tif";
    ASSERT_EQ(symlink((folder + "block.tif").c_str(), name.c_str()), 0);
    layout += "<ImageIndex name=\"" + name + "\" x=\"" + std::to_string(x) +
              "\" y=\"0\" z=\"0\" c=\"0\" t=\"0\"/>\n";
  }
  std::ofstream(folder + "layout.xml") << layout + "</FileSeriesLayout>\n";

  // 1 GiB of address space for the converter, which the strips alone exceed.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = 1ull << 30;
    setrlimit(RLIMIT_AS, &limit);
    const kxConverterRun run =
      kxConverterRun::Run({"--convert", "-i", folder + "block_x10.tif", "-o", outputFolder + "out.vxf",
                           "--layout", folder + "layout.xml"});
    std::ofstream(folder + "status") << run.mExitCode;
    std::ofstream(folder + "stdout") << run.mOutput;
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string output = kxReadWholeTestFile(folder + "stdout");
  EXPECT_EQ(kxReadWholeTestFile(folder + "status"), "1") << output;
  const std::string line = kxConverterRun::GetLastLine(output);
  std::smatch match;
  ASSERT_TRUE(std::regex_search(
    line, match, std::regex("^error not enough memory: the conversion needs ([0-9]+) MiB")))
    << line;
  EXPECT_GT(std::stoull(match[1]), 40u * 32u);
  EXPECT_EQ(kxListTestFolder(outputFolder), std::set<std::string>());
}

// A slow conversion of a stack written into `folder`, to be ended while it
// writes.
kxProcessRunner::cRequest MakeSlowConversion(const std::string& folder)
{
  WriteStack(folder + "in.tif", 1024, 512, 64);
  kxProcessRunner::cRequest request;
  request.mProgram = kxConverterRun::GetConverterPath();
  request.mArguments = {"--convert",     "-i", folder + "in.tif", "-o", folder + "out.vxf",
                        "--compression", "9",  "--threads",       "1"};
  request.mTimeout = std::chrono::seconds(120);
  return request;
}

// Whether a protocol line says that the temporary file is being written.
bool IsWritingProgress(const std::string& line)
{
  return line.rfind("progress ", 0) == 0 && line.find("write=0") == std::string::npos;
}

// A stopped conversion leaves no file, and its log says that it stopped.
TEST(kxConversionProgramTest, ACancelledConversionLeavesNoFile)
{
  const std::string folder = kxTestSandbox::MakeFolder("cancel");
  const std::string log = kxTestSandbox::MakeFolder("cancel-log") + "convert.log";
  kxProcessRunner::cRequest request = MakeSlowConversion(folder);
  request.mArguments.insert(request.mArguments.end(), {"--log", log});
  request.mCancel = std::make_shared<std::atomic<bool>>(false);
  pid_t converter = -1;
  request.mOnStarted = [&](pid_t processId) { converter = processId; };
  bool sawWriting = false;
  request.mOnOutputLine = [&](const std::string& line) {
    // Cancel once the temporary file is being written.
    if (IsWritingProgress(line))
    {
      sawWriting = true;
      request.mCancel->store(true);
    }
  };
  const kxProcessRunner::cResult result = kxProcessRunner::Run(request);
  EXPECT_TRUE(sawWriting);
  EXPECT_EQ(result.mOutcome, kxProcessRunner::OutcomeCancelled) << result.mErrorText;
  EXPECT_EQ(kxListTestFolder(folder), (std::set<std::string>{"in.tif"}));
  // Stamped as every other line, and not before the start.
  const std::string text = kxReadWholeTestFile(log);
  const std::regex line(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4}) VoximaConvert\[)" +
                        std::to_string(converter) +
                        R"(\] (INFO converting .*|ERROR stopped by signal 15)\n)");
  std::vector<std::smatch> lines;
  for (auto match = std::sregex_iterator(text.begin(), text.end(), line); match != std::sregex_iterator();
       ++match)
    lines.push_back(*match);
  ASSERT_EQ(lines.size(), 2u) << text;
  EXPECT_EQ(lines[0].position(), 0);
  EXPECT_EQ(lines[1].str(2), "ERROR stopped by signal 15");
  EXPECT_EQ(static_cast<size_t>(lines[1].position() + lines[1].length()), text.size());
  EXPECT_GE(lines[1].str(1), lines[0].str(1));
}

// The converter's main sets the process up: a batch system's CPU limit
// signal ends it like a cancel does.
TEST(kxConversionProgramTest, ACpuLimitSignalLeavesNoFile)
{
  const std::string folder = kxTestSandbox::MakeFolder("cpulimit");
  kxProcessRunner::cRequest request = MakeSlowConversion(folder);
  pid_t converter = -1;
  request.mOnStarted = [&](pid_t processId) { converter = processId; };
  bool sawWriting = false;
  request.mOnOutputLine = [&](const std::string& line) {
    if (!sawWriting && IsWritingProgress(line))
    {
      sawWriting = true;
      kill(converter, SIGXCPU);
    }
  };
  const kxProcessRunner::cResult result = kxProcessRunner::Run(request);
  EXPECT_TRUE(sawWriting);
  EXPECT_EQ(result.mOutcome, kxProcessRunner::OutcomeExited) << result.mErrorText;
  EXPECT_EQ(result.mExitCode, 128 + SIGXCPU);
  EXPECT_EQ(kxListTestFolder(folder), (std::set<std::string>{"in.tif"}));
}

TEST(kxConversionProgramTest, NeverTouchesAnExistingOutput)
{
  const std::string folder = kxTestSandbox::MakeFolder("existing");
  WriteStack(folder + "in.tif", 64, 32, 2);
  std::ofstream(folder + "out.vxf") << "the user's file";
  const kxConverterRun run =
    kxConverterRun::Run({"--convert", "-i", folder + "in.tif", "-o", folder + "out.vxf"});
  EXPECT_EQ(run.mExitCode, 1);
  EXPECT_EQ(kxConverterRun::GetLastLine(run.mOutput), "error output exists: " + folder + "out.vxf");
  EXPECT_EQ(kxReadWholeTestFile(folder + "out.vxf"), "the user's file");
  EXPECT_EQ(kxListTestFolder(folder), (std::set<std::string>{"in.tif", "out.vxf"}));
}

TEST(kxConversionProgramTest, OfTwoRunsToOneOutputExactlyOneSucceeds)
{
  const std::string folder = kxTestSandbox::MakeFolder("race");
  WriteStack(folder + "in.tif", 512, 256, 16);
  const std::vector<std::string> arguments = {
    "--convert", "-i", folder + "in.tif", "-o", folder + "out.vxf", "--threads", "1"};
  kxConverterRun second;
  std::thread secondRun([&] { second = kxConverterRun::Run(arguments); });
  const kxConverterRun first = kxConverterRun::Run(arguments);
  secondRun.join();

  std::multiset<int> statuses = {first.mExitCode, second.mExitCode};
  ASSERT_EQ(statuses, (std::multiset<int>{0, 1})) << first.mOutput << second.mOutput;
  const kxConverterRun& winner = first.mExitCode == 0 ? first : second;
  const kxConverterRun& loser = first.mExitCode == 0 ? second : first;
  EXPECT_EQ(kxConverterRun::GetLastLine(winner.mOutput), "done");
  // The later one fails at its start when it sees the other's temporary,
  // else at the rename.
  const std::set<std::string> reasons = {
    "error output exists: " + folder + "out.vxf",
    "error output is being written by another conversion: " + folder + "out.vxf"};
  EXPECT_EQ(reasons.count(kxConverterRun::GetLastLine(loser.mOutput)), 1u) << loser.mOutput;
  EXPECT_EQ(kxListTestFolder(folder), (std::set<std::string>{"in.tif", "out.vxf"}));
  EXPECT_EQ(kxReadVxfTestLevel(folder + "out.vxf", 0).mShape,
            (std::array<hsize_t, 5>{1, 1, 16, 256, 512}));
}

// What a reader sees of a .vxf file: its metadata document and every level.
struct cVxfContent
{
  std::string mMetadata;
  std::vector<std::array<hsize_t, 5>> mShapes;
  std::vector<std::vector<double>> mValues;

  explicit cVxfContent(const std::string& path) : mMetadata(kxReadVxfTestMetadata(path))
  {
    for (int k = 0; k < kxCountVxfTestLevels(path); ++k)
    {
      const kxVxfTestLevel level = kxReadVxfTestLevel(path, k);
      mShapes.push_back(level.mShape);
      mValues.push_back(level.mValues);
    }
  }
  bool operator==(const cVxfContent& other) const
  {
    return mMetadata == other.mMetadata && mShapes == other.mShapes && mValues == other.mValues;
  }
};

// An allocation that fails once the output has its name, the preloaded
// library's KX_FAILED_ALLOCATION: that one alone ("") or every one from
// there ("+").
struct cLateFailure
{
  const char* mName;
  const char* mLater;
};

std::ostream& operator<<(std::ostream& stream, const cLateFailure& row)
{
  return stream << row.mName;
}

class kxAllocationAfterTheRenameTest : public testing::TestWithParam<cLateFailure>
{
};

// Once the output stands under its name the conversion has succeeded: an
// allocation that fails after the rename (printing where the file went,
// the last progress, the log lines) costs at most a line, never the
// success, and the file stays as a run without the failure leaves it.
TEST_P(kxAllocationAfterTheRenameTest, LeavesASuccessAndTheOutputWhole)
{
  if (kxConverterRun::IsUnderAddressSanitizer())
    GTEST_SKIP() << "the sanitizer's allocator is part of the converter: a preloaded one is not used";
  // Compressed: its reader holds a cache of decoded strips to give back.
  const std::string input = kxTestSandbox::GetTestDataFolder() + "tiff/compressed/int16_zstd.tif";
  if (access(input.c_str(), R_OK) != 0)
    GTEST_SKIP() << "no test data at " << input;
  const std::string folder = kxTestSandbox::MakeFolder(GetParam().mName);
  const std::vector<std::string> arguments = {
    "--convert", "-i", input, "-o", folder + "out.vxf", "--threads", "1", "--log", folder + "log"};
  ASSERT_EQ(kxConverterRun::Run(arguments).mExitCode, 0);
  const cVxfContent expected(folder + "out.vxf");
  ASSERT_EQ(unlink((folder + "out.vxf").c_str()), 0);

  const kxScopedEnvironmentVariable preload("LD_PRELOAD", KX_ALLOCATION_FAILURE_LIBRARY);
  const std::string mark = folder + "failed";
  const kxScopedEnvironmentVariable marked("KX_FAILED_ALLOCATION_MARK", mark.c_str());
  // Each allocation after the rename in turn, up to the first run that has
  // none left to fail.
  uint64_t allocations = 0;
  for (;;)
  {
    const std::string failed = std::to_string(allocations + 1) + GetParam().mLater;
    const kxScopedEnvironmentVariable failing("KX_FAILED_ALLOCATION", failed.c_str());
    const kxConverterRun run = kxConverterRun::Run(arguments);
    const bool reached = unlink(mark.c_str()) == 0;
    const std::string context = "allocation " + failed + ":\n" + run.mOutput + run.mError;
    EXPECT_EQ(run.mExitCode, 0) << context;
    EXPECT_EQ(kxConverterRun::GetLastLine(run.mOutput), "done") << context;
    EXPECT_NE(run.mOutput.find("\nprogress read=100 write=100\n"), std::string::npos) << context;
    EXPECT_EQ(run.mOutput.find("error"), std::string::npos) << context;
    EXPECT_TRUE(cVxfContent(folder + "out.vxf") == expected) << context;
    EXPECT_EQ(kxListTestFolder(folder), (std::set<std::string>{"log", "out.vxf"})) << context;
    unlink((folder + "out.vxf").c_str());
    if (!reached)
      break;
    ++allocations;
    ASSERT_LT(allocations, 1000u) << "the allocations after the rename do not end";
  }
  EXPECT_GT(allocations, 0u) << "no allocation came after the rename";
}

INSTANTIATE_TEST_SUITE_P(Failures, kxAllocationAfterTheRenameTest,
                         testing::Values(cLateFailure{"OneAllocation", ""},
                                         cLateFailure{"EveryAllocationFromThere", "+"}),
                         kxTestRowName());

TEST(kxConversionProgramTest, AnUnreadableInputFailsWithAnErrorLine)
{
  const std::string folder = kxTestSandbox::MakeFolder("unreadable");
  std::ofstream(folder + "notes.tif") << "not a TIFF";
  const kxConverterRun run =
    kxConverterRun::Run({"--convert", "-i", folder + "notes.tif", "-o", folder + "out.vxf"});
  EXPECT_EQ(run.mExitCode, 1);
  EXPECT_EQ(kxConverterRun::GetLastLine(run.mOutput).rfind("error ", 0), 0u) << run.mOutput;
  EXPECT_EQ(kxListTestFolder(folder), (std::set<std::string>{"notes.tif"}));
}

// A write that the system refuses: the converter reports the cause in words
// for the output's final name, leaves nothing behind and prints no HDF5
// diagnostics (the first close of such a file fails, and a second close
// would crash).
struct cWriteLimit
{
  const char* mName;
  const char* mCause;
  // Where the conversion fails: refused for want of free space, at once
  // or before the chunk that cannot fit, creating the file, or while
  // writing it.
  enum class cWhen
  {
    ForWantOfSpace,
    AtCreation,
    WhileWriting
  } mWhen;
  // Compressed, the check before writing lets through what would not fit
  // uncompressed; the watch refuses it while writing.
  const char* mCompression;
  // Runs in a forked child before the converter starts; returns why the
  // limit cannot be set up there, "" when it is in place.
  std::string (*mApply)(const std::string& outputFolder);
};

std::ostream& operator<<(std::ostream& stream, const cWriteLimit& row)
{
  return stream << row.mName;
}

bool WriteProcFile(const char* path, const std::string& text)
{
  const int file = open(path, O_WRONLY | O_CLOEXEC);
  const bool written =
    file >= 0 && write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (file >= 0)
    close(file);
  return written;
}

// A tmpfs of `size` over the output folder, in a private user and mount
// namespace: no privileges needed, nothing visible outside the child.
std::string MountFileSystem(const std::string& outputFolder, const std::string& size)
{
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
    return std::string("no private user and mount namespace: ") + std::strerror(errno);
  if (!WriteProcFile("/proc/self/setgroups", "deny") ||
      !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
    return std::string("cannot map the user: ") + std::strerror(errno);
  if (mount("none", outputFolder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
    return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
  return "";
}

std::string MountTinyFileSystem(const std::string& outputFolder)
{
  return MountFileSystem(outputFolder, "256k");
}

// The tiny file system with no byte left: a filler takes it all and stays
// open, unlinked, in the child.
std::string FillTinyFileSystem(const std::string& outputFolder)
{
  const std::string skipped = MountTinyFileSystem(outputFolder);
  if (!skipped.empty())
    return skipped;
  const std::string filler = outputFolder + "filler";
  const int file = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (file < 0 || unlink(filler.c_str()) != 0)
    return std::string("cannot make a filler: ") + std::strerror(errno);
  const std::string block(4096, 'x');
  while (write(file, block.data(), block.size()) > 0)
  {
  }
  while (write(file, block.data(), 1) > 0)
  {
  }
  return errno == ENOSPC ? "" : std::string("cannot fill the file system: ") + std::strerror(errno);
}

// Room for the output's bytes, none for another file.
std::string MountFileSystemWithoutFiles(const std::string& outputFolder)
{
  return MountFileSystem(outputFolder, "8m,nr_inodes=1");
}

std::string SetFileSizeLimit(rlim_t bytes)
{
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = bytes;
  return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? "" : std::string("setrlimit: ") + std::strerror(errno);
}

std::string LimitFileSize(const std::string&)
{
  return SetFileSizeLimit(256 * 1024);
}

// Ends a forked child that converted into `outputFolder`, leaving what lies
// there in `folder`/left for the test; the file is closed before _exit,
// which flushes no stream.
[[noreturn]] void ListLeftAndExit(const std::string& folder, const std::string& outputFolder)
{
  {
    std::ofstream left(folder + "left");
    for (const std::string& name : kxListTestFolder(outputFolder))
      left << name << "\n";
  }
  _exit(0);
}

// Runs `convert` in a forked child with a tmpfs of `size` over
// `outputFolder`, and lists what it leaves there in `folder`/left; where
// the child cannot make the file system, it says why in `folder`/skipped.
void ConvertIntoFileSystem(const std::string& folder, const std::string& outputFolder,
                           const std::string& size, const std::function<void()>& convert)
{
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    const std::string skipped = MountFileSystem(outputFolder, size);
    if (!skipped.empty())
    {
      std::ofstream(folder + "skipped") << skipped;
      _exit(0);
    }
    convert();
    ListLeftAndExit(folder, outputFolder);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

std::string AllowNoFileSize(const std::string&)
{
  return SetFileSizeLimit(0);
}

class kxConversionWriteLimitTest : public testing::TestWithParam<cWriteLimit>
{
};

TEST_P(kxConversionWriteLimitTest, FailsWithTheCauseAndLeavesNothing)
{
  const std::string folder = kxTestSandbox::MakeFolder(GetParam().mName);
  const std::string outputFolder = folder + "out/";
  ASSERT_EQ(mkdir(outputFolder.c_str(), 0700), 0);
  // Noise, which compresses too little to fit where the check lets it in:
  // its one chunk is refused before it is stored.
  WriteStack(folder + "in.tif", 256, 256, 16, [](uint32_t x, uint32_t y, uint32_t page, uint32_t) {
    return static_cast<double>(((x * 2654435761u) ^ (y * 40503u) ^ (page * 2246822519u)) >> 16);
  });

  // The limit holds in the child only; it leaves what it saw next to the output folder.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    const std::string skipped = GetParam().mApply(outputFolder);
    if (!skipped.empty())
    {
      std::ofstream(folder + "skipped") << skipped;
      _exit(0);
    }
    const kxConverterRun run =
      kxConverterRun::Run({"--convert", "-i", folder + "in.tif", "-o", outputFolder + "out.vxf",
                           "--compression", GetParam().mCompression});
    // Room again for what the child leaves.
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::ofstream(folder + "status") << run.mExitCode;
    std::ofstream(folder + "stdout") << run.mOutput;
    std::ofstream(folder + "stderr") << run.mError;
    ListLeftAndExit(folder, outputFolder);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  if (kxListTestFolder(folder).count("skipped") != 0)
    GTEST_SKIP() << kxReadWholeTestFile(folder + "skipped");
  const std::string output = kxReadWholeTestFile(folder + "stdout");
  const std::string error = kxReadWholeTestFile(folder + "stderr");
  using cWhen = cWriteLimit::cWhen;
  // Want of space has a status of its own, wherever it is found: the same
  // conversion may fit once other writers' files are gone.
  const bool noRoom = GetParam().mWhen == cWhen::ForWantOfSpace ||
                      std::string(GetParam().mCause) == "no space left on device";
  EXPECT_EQ(kxReadWholeTestFile(folder + "status"), noRoom ? "3" : "1") << output << error;
  const std::string line = kxConverterRun::GetLastLine(output);
  if (GetParam().mWhen == cWhen::ForWantOfSpace)
  {
    EXPECT_EQ(line.rfind(std::string("error ") + GetParam().mCause + " in " + folder + "out: ", 0), 0u)
      << line;
  }
  else if (GetParam().mWhen == cWhen::AtCreation)
  {
    EXPECT_EQ(line, "error cannot create " + outputFolder + "out.vxf: " + GetParam().mCause);
  }
  else
  {
    EXPECT_EQ(line, std::string("error ") + GetParam().mCause + ": " + outputFolder + "out.vxf");
  }
  EXPECT_EQ(error.find("HDF5"), std::string::npos) << error;
  EXPECT_EQ(kxReadWholeTestFile(folder + "left"), "");
}

INSTANTIATE_TEST_SUITE_P(
  Limits, kxConversionWriteLimitTest,
  testing::Values(cWriteLimit{"TinyFileSystem", "not enough free space",
                              cWriteLimit::cWhen::ForWantOfSpace, "1", MountTinyFileSystem},
                  cWriteLimit{"FullFileSystem", "not enough free space",
                              cWriteLimit::cWhen::ForWantOfSpace, "0", FillTinyFileSystem},
                  cWriteLimit{"NoFileLeft", "no space left on device", cWriteLimit::cWhen::AtCreation,
                              "0", MountFileSystemWithoutFiles},
                  cWriteLimit{"FileSizeLimit", "file too large", cWriteLimit::cWhen::WhileWriting, "0",
                              LimitFileSize},
                  cWriteLimit{"ZeroFileSizeLimit", "file too large", cWriteLimit::cWhen::AtCreation, "0",
                              AllowNoFileSize}),
  kxTestRowName());

// Noise that no code compresses: 16 bits of a 64-bit mix of the position.
double Noise(uint32_t x, uint32_t y, uint32_t page, uint32_t)
{
  uint64_t mix = (static_cast<uint64_t>(page) << 42) ^ (static_cast<uint64_t>(y) << 21) ^ x;
  mix = (mix ^ (mix >> 30)) * 0xbf58476d1ce4e5b9ull;
  mix = (mix ^ (mix >> 27)) * 0x94d049bb133111ebull;
  return static_cast<double>((mix ^ (mix >> 31)) & 0xffff);
}

// A 21 MB noise stack at the default compression into 8 MiB passes the
// check before writing (deflate could shrink it 1032 times), and is stopped
// before the chunk that cannot fit any more, saying what its chunks so far
// show it would need. It leaves nothing, and its space is free again for
// the next conversion into that file system.
TEST(kxConversionProgramTest, AnOutputThatWillNotFitStopsSayingWhatItNeeds)
{
  const std::string folder = kxTestSandbox::MakeFolder("projected");
  const std::string outputFolder = folder + "out/";
  ASSERT_EQ(mkdir(outputFolder.c_str(), 0700), 0);
  WriteStack(folder + "noise.tif", 1024, 1024, 10, Noise);
  WriteStack(folder + "even.tif", 1024, 1024, 10);

  ASSERT_NO_FATAL_FAILURE(ConvertIntoFileSystem(folder, outputFolder, "8m", [&] {
    const kxConverterRun noise =
      kxConverterRun::Run({"--convert", "-i", folder + "noise.tif", "-o", outputFolder + "noise.vxf"});
    const kxConverterRun even =
      kxConverterRun::Run({"--convert", "-i", folder + "even.tif", "-o", outputFolder + "even.vxf"});
    std::ofstream(folder + "noise") << noise.mExitCode << "\n" << noise.mOutput << noise.mError;
    std::ofstream(folder + "even") << even.mExitCode << "\n" << even.mOutput << even.mError;
  }));
  if (kxListTestFolder(folder).count("skipped") != 0)
    GTEST_SKIP() << kxReadWholeTestFile(folder + "skipped");
  const std::string noise = kxReadWholeTestFile(folder + "noise");
  EXPECT_EQ(noise.substr(0, 2), "3\n") << noise;
  const std::string line = kxConverterRun::GetLastLine(noise);
  const std::string head =
    "error not enough free space in " + folder + "out: the output will need about ";
  ASSERT_EQ(line.rfind(head, 0), 0u) << noise;
  const std::string sizesText = line.substr(head.size());
  std::smatch sizes;
  ASSERT_TRUE(std::regex_match(sizesText, sizes, std::regex(R"((\d+\.\d) MiB, (\d+\.\d) MiB are free)")))
    << line;
  // All of its 20 MiB of voxels, and at most the file system.
  EXPECT_GE(std::stod(sizes[1]), 20.0) << line;
  EXPECT_LE(std::stod(sizes[2]), 8.0) << line;
  const std::string even = kxReadWholeTestFile(folder + "even");
  EXPECT_EQ(kxConverterRun::GetLastLine(even), "done") << even;
  EXPECT_EQ(kxReadWholeTestFile(folder + "left"), "even.vxf\n");
}

// Where the noise lies in an ImageJ stack of 128 planes of 512 x 512 whose
// other planes are zeros: in one of four channels, or in a quarter of the
// planes of one.
struct cNoisyPlanes
{
  const char* mName;
  uint32_t mChannels;
  // Whether the page at this place (the pages take the channels in turn)
  // is noise.
  bool (*mIsNoise)(uint32_t page);
};

std::ostream& operator<<(std::ostream& stream, const cNoisyPlanes& row)
{
  return stream << row.mName;
}

class kxNoisyPlanesTest : public testing::TestWithParam<cNoisyPlanes>
{
};

// 64 MiB that the default code stores in about 20 MiB, and that convert
// into 24 MiB wherever the noise lies. The writer takes one channel after
// another, and the chunks so far are no measure of those not yet stored.
TEST_P(kxNoisyPlanesTest, ConvertsIntoAFileSystemItFits)
{
  const std::string folder = kxTestSandbox::MakeFolder(GetParam().mName);
  const std::string outputFolder = folder + "out/";
  ASSERT_EQ(mkdir(outputFolder.c_str(), 0700), 0);
  const uint32_t channels = GetParam().mChannels;
  kxTestTiffWriter tiff;
  tiff.mWidth = 512;
  tiff.mHeight = 512;
  tiff.mPages = 128;
  tiff.mBits = 16;
  tiff.mRowsPerStrip = 512;
  tiff.mDescription = "ImageJ=1.54f\nimages=128\nchannels=" + std::to_string(channels) +
                      "\nslices=" + std::to_string(128 / channels) + "\nhyperstack=true\n";
  tiff.mValue = [isNoise = GetParam().mIsNoise](uint32_t x, uint32_t y, uint32_t page, uint32_t sample) {
    return isNoise(page) ? Noise(x, y, page, sample) : 0.0;
  };
  tiff.Write(folder + "in.tif");

  ASSERT_NO_FATAL_FAILURE(ConvertIntoFileSystem(folder, outputFolder, "24m", [&] {
    const kxConverterRun run =
      kxConverterRun::Run({"--convert", "-i", folder + "in.tif", "-o", outputFolder + "out.vxf"});
    std::ofstream(folder + "run") << run.mExitCode << "\n" << run.mOutput << run.mError;
  }));
  if (kxListTestFolder(folder).count("skipped") != 0)
    GTEST_SKIP() << kxReadWholeTestFile(folder + "skipped");
  const std::string run = kxReadWholeTestFile(folder + "run");
  EXPECT_EQ(run.substr(0, 2), "0\n") << run;
  EXPECT_EQ(kxConverterRun::GetLastLine(run), "done") << run;
  EXPECT_EQ(kxReadWholeTestFile(folder + "left"), "out.vxf\n");
}

INSTANTIATE_TEST_SUITE_P(
  Stacks, kxNoisyPlanesTest,
  testing::Values(cNoisyPlanes{"NoiseFirstChannel", 4, [](uint32_t page) { return page % 4 == 0; }},
                  cNoisyPlanes{"NoiseLastChannel", 4, [](uint32_t page) { return page % 4 == 3; }},
                  cNoisyPlanes{"NoisePlanesFirst", 1, [](uint32_t page) { return page < 32; }},
                  cNoisyPlanes{"NoisePlanesLast", 1, [](uint32_t page) { return page >= 96; }}),
  kxTestRowName());

// Damaged copies of real and written files: a conversion never passes off
// the planes before the damage as the whole image. (A page chain that breaks
// off is described short, and converted as described.)
struct cDamage
{
  const char* mName;
  // Under the test data's tiff/ folder; "" for a 4-page tiled Deflate stack written here.
  const char* mFile;
  // Fill this strip or tile of page mPage with 0xFF.
  int mStrile;
  uint32_t mPage;
  // The error, FILE standing for the damaged copy.
  const char* mError;
};

std::ostream& operator<<(std::ostream& stream, const cDamage& row)
{
  return stream << row.mName;
}

class kxDamagedInputTest : public testing::TestWithParam<cDamage>
{
};

TEST_P(kxDamagedInputTest, FailsNamingTheFirstMissingPlaneAndWritesNothing)
{
  const cDamage& row = GetParam();
  const std::string folder = kxTestSandbox::MakeFolder(row.mName);
  std::string original = kxTestSandbox::GetTestDataFolder() + "tiff/" + row.mFile;
  std::set<std::string> kept = {"damaged.tif"};
  if (std::string(row.mFile).empty())
  {
    original = folder + "stack.tif";
    kept.insert("stack.tif");
    kxTestTiffWriter tiff;
    tiff.mWidth = 40;
    tiff.mHeight = 40;
    tiff.mPages = 4;
    tiff.mTile = 16;
    tiff.mCompression = COMPRESSION_ADOBE_DEFLATE;
    tiff.Write(original);
  }
  std::string bytes = kxReadWholeTestFile(original);
  if (bytes.empty())
    GTEST_SKIP() << "no test data at " << original;
  TIFF* tiff = TIFFOpen(original.c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  ASSERT_TRUE(TIFFSetDirectory(tiff, static_cast<tdir_t>(row.mPage)));
  const uint64_t offset = TIFFGetStrileOffset(tiff, static_cast<uint32_t>(row.mStrile));
  const uint64_t count = TIFFGetStrileByteCount(tiff, static_cast<uint32_t>(row.mStrile));
  ASSERT_LE(offset + count, bytes.size());
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), count, '\xff');
  TIFFClose(tiff);
  const std::string damaged = folder + "damaged.tif";
  std::ofstream(damaged, std::ios::binary) << bytes;

  const kxConverterRun run = kxConverterRun::Run({"--convert", "-i", damaged, "-o", folder + "out.vxf"});
  EXPECT_EQ(run.mExitCode, 1) << run.mOutput << run.mError;
  std::string expected = std::string("error ") + row.mError;
  expected.replace(expected.find("FILE"), 4, damaged);
  EXPECT_EQ(kxConverterRun::GetLastLine(run.mOutput), expected);
  EXPECT_EQ(kxListTestFolder(folder), kept);
}

INSTANTIATE_TEST_SUITE_P(
  Copies, kxDamagedInputTest,
  testing::Values(cDamage{"LzwStackStripDamaged", "multipage/volume--C00--T1.tif", 1, 5,
                          "input ends at plane 6 of 58: FILE"},
                  cDamage{"TiledLzwTileDamaged", "tiled/tiff_tiled_planar_lzw.tiff", 3, 0,
                          "input ends at plane 1 of 1: FILE"},
                  cDamage{"DeflateStripDamaged", "compressed/16bit.deflate.tif", 0, 0,
                          "input ends at plane 1 of 1: FILE"},
                  cDamage{"TiledDeflateStackTileDamaged", "", 5, 3, "input ends at plane 4 of 4: FILE"}),
  kxTestRowName());
} // namespace

namespace
{
// An input kind whose one file (or series member) is replaced as its
// conversion starts.
struct cReplacedInput
{
  const char* mName;
  // Writes the input into `folder`: the files and their bytes.
  std::map<std::string, std::string> (*mMake)(const std::string& folder);
  const char* mInput;
  const char* mReplaced;
  // A series layout of the members m0.tif and m1.tif.
  bool mSeries = false;
};

std::ostream& operator<<(std::ostream& stream, const cReplacedInput& row)
{
  return stream << row.mName;
}

std::map<std::string, std::string> WrittenFiles(const std::string& folder,
                                                const std::vector<std::string>& names)
{
  std::map<std::string, std::string> files;
  for (const std::string& name : names)
    files[folder + name] = kxReadWholeTestFile(folder + name);
  return files;
}

class kxReplacedInputProgramTest : public testing::TestWithParam<cReplacedInput>
{
};

TEST_P(kxReplacedInputProgramTest, ConvertsOrFailsWithAnErrorAndLeavesNoTemporary)
{
  const cReplacedInput& row = GetParam();
  const std::string folder = kxTestSandbox::MakeFolder(std::string("replaced_") + row.mName);
  const std::string outputFolder = folder + "out/";
  ASSERT_EQ(mkdir(outputFolder.c_str(), 0700), 0);
  const std::map<std::string, std::string> inputs = row.mMake(folder);
  kxTestTiffWriter other;
  other.mPages = 3;
  other.mSamples = 3;
  other.mBits = 64;
  other.mSampleFormat = 3;
  other.Write(folder + "other.tif");
  const std::string otherBytes = kxReadWholeTestFile(folder + "other.tif");
  std::vector<std::string> arguments = {"--convert", "-i", folder + row.mInput, "-o",
                                        outputFolder + "out.vxf"};
  if (row.mSeries)
  {
    std::ofstream(folder + "layout.xml")
      << "<FileSeriesLayout>\n<ImageIndex name=\"" << folder
      << "m0.tif\" x=\"0\" y=\"0\" z=\"0\" c=\"0\" t=\"0\"/>\n"
      << "<ImageIndex name=\"" << folder
      << "m1.tif\" x=\"0\" y=\"0\" z=\"1\" c=\"0\" t=\"0\"/>\n</FileSeriesLayout>\n";
    arguments.insert(arguments.end(), {"--layout", folder + "layout.xml"});
  }
  const auto put = [](const std::string& path, const std::string& bytes) {
    std::ofstream(path + ".new", std::ios::binary) << bytes;
    std::rename((path + ".new").c_str(), path.c_str());
  };

  // Removed, not a TIFF or pages of other pixels, at moments spread over the
  // first milliseconds of the run.
  const std::string replaced = folder + row.mReplaced;
  for (int run = 0; run < 45; ++run)
  {
    for (const auto& [path, bytes] : inputs)
      put(path, bytes);
    kxProcessRunner::cRequest request;
    request.mProgram = kxConverterRun::GetConverterPath();
    request.mArguments.assign(arguments.begin(), arguments.end());
    request.mTimeout = std::chrono::seconds(60);
    request.mOnStarted = [&](pid_t) {
      std::this_thread::sleep_for(std::chrono::microseconds(500 * run));
      if (run % 3 == 0)
        unlink(replaced.c_str());
      else
        put(replaced, run % 3 == 1 ? std::string("not a TIFF") : otherBytes);
    };
    const kxProcessRunner::cResult result = kxProcessRunner::Run(request);
    SCOPED_TRACE("run " + std::to_string(run) + ": " + result.mStandardOutput);
    ASSERT_EQ(result.mOutcome, kxProcessRunner::OutcomeExited) << result.mErrorText;
    const std::string last = kxConverterRun::GetLastLine(result.mStandardOutput);
    if (result.mExitCode == 0)
    {
      EXPECT_EQ(last, "done");
      EXPECT_EQ(kxListTestFolder(outputFolder), (std::set<std::string>{"out.vxf"}));
      unlink((outputFolder + "out.vxf").c_str());
    }
    else
    {
      EXPECT_EQ(result.mExitCode, 1);
      EXPECT_EQ(last.rfind("error ", 0), 0u) << last;
      EXPECT_EQ(kxListTestFolder(outputFolder), std::set<std::string>());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
  Kinds, kxReplacedInputProgramTest,
  testing::Values(
    cReplacedInput{"plain",
                   [](const std::string& folder) {
                     WriteStack(folder + "in.tif", 300, 200, 6);
                     return WrittenFiles(folder, {"in.tif"});
                   },
                   "in.tif", "in.tif"},
    cReplacedInput{"imagej_raw_planes",
                   [](const std::string& folder) {
                     std::ofstream(folder + "in.tif", std::ios::binary)
                       << kxTestTiffWriter::MakeImageJRawStack(3, false);
                     return WrittenFiles(folder, {"in.tif"});
                   },
                   "in.tif", "in.tif"},
    cReplacedInput{
      "ome",
      [](const std::string& folder) {
        kxTestTiffWriter tiff;
        tiff.mWidth = 300;
        tiff.mHeight = 200;
        tiff.mPages = 4;
        tiff.mDescription =
          "<?xml version=\"1.0\"?><OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\">"
          "<Image ID=\"Image:0\"><Pixels ID=\"Pixels:0\" DimensionOrder=\"XYCZT\" Type=\"uint8\" "
          "SizeX=\"300\" SizeY=\"200\" SizeZ=\"2\" SizeC=\"2\" "
          "SizeT=\"1\"><TiffData/></Pixels></Image></OME>";
        tiff.Write(folder + "in.ome.tif");
        return WrittenFiles(folder, {"in.ome.tif"});
      },
      "in.ome.tif", "in.ome.tif"},
    cReplacedInput{"series_member",
                   [](const std::string& folder) {
                     WriteStack(folder + "m0.tif", 300, 200, 2);
                     WriteStack(folder + "m1.tif", 300, 200, 2);
                     return WrittenFiles(folder, {"m0.tif", "m1.tif"});
                   },
                   "m0.tif", "m1.tif", true}),
  kxTestRowName());
} // namespace
