
/*
 * Runs the converter as a child process on TIFF files generated in a sandbox folder and judges it
 * from outside, by exit code or outcome, protocol lines, voxels read back and files left behind.
 * Three tests go through kxConverterRun, which returns once the program has ended. The cancel test
 * fills in a kxProcessRunner request itself, because it has to react while output lines are still
 * arriving. Pixel values come from formulas, so expected voxels are computed instead of stored.
 */
#include <atomic>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "kxConverterRun.h"
#include "kxProcessRunner.h"
#include "kxTestSandbox.h"
#include "kxTestTiffWriter.h"
#include "kxVxfTestReader.h"

// The built converter's conversion mode end to end: real TIFF inputs, the
// protocol read through the process runner.
namespace
{
// For "a\ndone\n" the last character that is no newline is at 5 and the newline before it at 1, so
// four characters from 2 on give "done". Empty output works too: end is npos, and the length wraps
// round to 0.
std::string LastLine(const std::string& output)
{
  const std::size_t end = output.find_last_not_of('\n');
  const std::size_t start = output.rfind('\n', end);
  return output.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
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
  // The largest value is 299 * 7 + 69 * 13 + 17 * 31 = 3517, too big for one byte, so losing the
  // high byte of a sample would show up.
  tiff.mValue = [](uint32_t x, uint32_t y, uint32_t page, uint32_t) { return double((x * 7 + y * 13 + page * 31) % 65536); };
  tiff.Write(folder + "in.tif");

  const kxConverterRun run =
    kxConverterRun::Run({"--convert", "-i", folder + "in.tif", "-o", folder + "out.vxf", "--compression", "13"});
  ASSERT_EQ(run.mExitCode, 0) << run.mOutput << run.mError;
  EXPECT_EQ(run.mOutput.rfind("progress read=0 write=0\n", 0), 0u);
  EXPECT_EQ(LastLine(run.mOutput), "done");
  const kxVxfTestLevel level = kxReadVxfTestLevel(folder + "out.vxf", 0);
  ASSERT_EQ(level.mShape, (std::array<hsize_t, 5>{1, 1, 18, 70, 300}));
  // Counting keeps a broken conversion to one failure message instead of up to 378000.
  std::size_t mismatches = 0;
  for (hsize_t z = 0; z < 18; ++z) {
    for (hsize_t y = 0; y < 70; ++y) {
      for (hsize_t x = 0; x < 300; ++x) {
        mismatches += level.At(0, 0, z, y, x) != tiff.mValue(x, y, z, 0);
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
  // The exact listing also proves that no temporary file stays behind after success.
  EXPECT_EQ(kxListTestFolder(folder), (std::set<std::string>{"in.tif", "out.vxf"}));
}

TEST(kxConversionProgramTest, FillsTheGapsOfASeriesWithZerosAndSaysSo)
{
  const std::string folder = kxTestSandbox::MakeFolder("series");
  kxTestTiffWriter tiff;
  tiff.mWidth = 40;
  tiff.mHeight = 30;
  std::string layout = "<FileSeriesLayout>\n";
  for (const int z : {0, 1, 3}) {
    const std::string name = folder + "img_z" + std::to_string(z) + ".tif";
    // The leading 1 keeps every stored value above zero, so a zero in the output can only come
    // from filling a gap.
    tiff.mValue = [z](uint32_t x, uint32_t y, uint32_t, uint32_t) { return double(1 + x + y + 10 * z); };
    tiff.Write(name);
    layout += "<ImageIndex name=\"" + name + "\" x=\"0\" y=\"0\" z=\"" + std::to_string(z) + "\" c=\"0\" t=\"0\"/>\n";
  }
  layout += "</FileSeriesLayout>\n";
  // The unnamed stream is closed at the end of this statement, so the layout is complete on disk
  // before the converter starts.
  std::ofstream(folder + "layout.xml") << layout;

  const kxConverterRun run = kxConverterRun::Run({"--convert", "-i", folder + "img_z0.tif", "-o", folder + "s.vxf",
                                                  "--layout", folder + "layout.xml"});
  ASSERT_EQ(run.mExitCode, 0) << run.mOutput << run.mError;
  EXPECT_NE(run.mOutput.find("\nwarning 1 series positions have no file"), std::string::npos) << run.mOutput;
  const kxVxfTestLevel level = kxReadVxfTestLevel(folder + "s.vxf", 0);
  ASSERT_EQ(level.mShape, (std::array<hsize_t, 5>{1, 1, 4, 30, 40}));
  EXPECT_EQ(level.At(0, 0, 1, 5, 6), 1 + 6 + 5 + 10);
  // No file was written for z = 2, yet the shape counts four slices; the gap must read as zero.
  EXPECT_EQ(level.At(0, 0, 2, 5, 6), 0);
  EXPECT_EQ(level.At(0, 0, 3, 29, 39), 1 + 39 + 29 + 30);
}

TEST(kxConversionProgramTest, ACancelledConversionLeavesNoFile)
{
  const std::string folder = kxTestSandbox::MakeFolder("cancel");
  kxTestTiffWriter tiff;
  tiff.mWidth = 1024;
  tiff.mHeight = 512;
  tiff.mPages = 64;
  tiff.mBits = 16;
  tiff.mRowsPerStrip = 16;
  tiff.Write(folder + "in.tif");

  kxProcessRunner::cRequest request;
  request.mProgram = kxConverterRun::GetConverterPath();
  request.mArguments = {"--convert", "-i", folder + "in.tif", "-o", folder + "out.vxf", "--compression", "9",
                        "--threads", "1"};
  // The callback sets this flag while Run is still working, which is how the request gets
  // cancelled midway.
  request.mCancel = std::make_shared<std::atomic<bool>>(false);
  request.mTimeout = std::chrono::seconds(120);
  bool sawWriting = false;
  request.mOnOutputLine = [&](const std::string& line) {
    // Cancel once the temporary file is being written.
    if (line.rfind("progress ", 0) == 0 && line.find("write=0") == std::string::npos) {
      sawWriting = true;
      request.mCancel->store(true);
    }
  };
  const kxProcessRunner::cResult result = kxProcessRunner::Run(request);
  // Without this check a run stopped before any writing would also leave a clean folder and prove
  // nothing.
  EXPECT_TRUE(sawWriting);
  EXPECT_EQ(result.mOutcome, kxProcessRunner::OutcomeCancelled) << result.mErrorText;
  EXPECT_EQ(kxListTestFolder(folder), (std::set<std::string>{"in.tif"}));
}

TEST(kxConversionProgramTest, AnUnreadableInputFailsWithAnErrorLine)
{
  const std::string folder = kxTestSandbox::MakeFolder("unreadable");
  std::ofstream(folder + "notes.tif") << "not a TIFF";
  const kxConverterRun run =
    kxConverterRun::Run({"--convert", "-i", folder + "notes.tif", "-o", folder + "out.vxf"});
  EXPECT_EQ(run.mExitCode, 1);
  EXPECT_EQ(LastLine(run.mOutput).rfind("error ", 0), 0u) << run.mOutput;
  EXPECT_EQ(kxListTestFolder(folder), (std::set<std::string>{"notes.tif"}));
}
} // namespace
