// The real converter over ND2 files: the sample's answer and conversion
// against its manifest's independent facts, a multipoint file as one image
// per position, and files it cannot read refused with their reason.

#include <sys/stat.h>

#include <cmath>
#include <sstream>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "kxAnswerReader.h"
#include "kxConverterRun.h"
#include "kxTestNd2Writer.h"
#include "kxTestSandbox.h"
#include "kxVxfTestReader.h"

namespace
{
using W = kxTestNd2Writer;

std::string Sample()
{
  return kxTestSandbox::GetTestDataFolder() + "nd2/cluster.nd2";
}

bool HasSample()
{
  struct stat info;
  return stat(Sample().c_str(), &info) == 0;
}

// ExtentMax over DataSizeV, per axis.
std::vector<double> VoxelSizes(std::map<std::string, std::string> attributes)
{
  // Dividing the upper extent alone by the size gives the voxel size only while the extent starts
  // at 0. A missing attribute leaves both numbers at 0, and the resulting NaN fails the callers'
  // comparisons.
  std::istringstream extents(attributes["ExtentMax"]);
  std::istringstream sizes(attributes["DataSizeV"]);
  std::vector<double> voxels;
  // DataSizeV goes on with channels and time points after X, Y and Z; those two stay unread.
  for (int axis = 0; axis < 3; ++axis)
  {
    double extent = 0, size = 0;
    extents >> extent;
    sizes >> size;
    voxels.push_back(extent / size);
  }
  return voxels;
}
} // namespace

TEST(kxNd2FormatTest, AnswersTheManifestsFacts)
{
  if (!HasSample())
    GTEST_SKIP() << "no test data at " << Sample();
  const kxConverterRun run = kxConverterRun::Run({"-d", "-l", "warning", "-i", Sample()});
  ASSERT_EQ(run.mExitCode, 0) << run.mError;
  // The run logs at warning level, so an empty error stream also means that the sample gives no
  // warnings.
  EXPECT_EQ(run.mError, "");
  const std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(run.mOutput);
  ASSERT_EQ(documents.size(), 1u);
  ASSERT_EQ(documents[0].mImages.size(), 1u) << run.mOutput;
  // A copy, because looking up by operator[] may insert and so needs a map that can change.
  std::map<std::string, std::string> attributes = documents[0].mImages[0].mAttributes;
  EXPECT_EQ(attributes["fileformat"], "Nikon ND2");
  // X 38, Y 31, Z 10, C 2, T 3.
  EXPECT_EQ(attributes["DataSizeV"], "38 31 10 2 3");
  const std::vector<double> voxels = VoxelSizes(attributes);
  EXPECT_NEAR(voxels[0], 0.167808983, 1e-8);
  EXPECT_NEAR(voxels[1], 0.167808983, 1e-8);
  EXPECT_NEAR(voxels[2], 0.5, 1e-8);

  const kxConverterRun metadata = kxConverterRun::Run({"--metadata", "-i", Sample()});
  ASSERT_EQ(metadata.mExitCode, 0) << metadata.mError;
  // The newline at the end of the searched text makes the whole name match, not just its
  // beginning.
  EXPECT_NE(metadata.mOutput.find("[kxChannel 0]\nmName = 5-FAM/pH 9.0\n"), std::string::npos)
    << metadata.mOutput;
}

// Checks one pixel, the channels and the calibration of the written file. The expected time step
// is the mean over the whole series: (21.740 - 0.445) / 2 = 10.6475 s.
TEST(kxNd2FormatTest, ConvertsTheSample)
{
  if (!HasSample())
    GTEST_SKIP() << "no test data at " << Sample();
  const std::string output = kxTestSandbox::MakeFolder("nd2") + "out.vxf";
  const kxConverterRun run = kxConverterRun::Run({"--convert", "-i", Sample(), "-o", output});
  ASSERT_EQ(run.mExitCode, 0) << run.mOutput << run.mError;
  const kxVxfTestLevel level = kxReadVxfTestLevel(output, 0);
  // The shape runs T, C, Z, Y, X, the reverse of the X, Y, Z, C, T in the answer's DataSizeV. It
  // is asserted first because At below indexes in this order.
  ASSERT_EQ(level.mShape, (std::array<hsize_t, 5>{3, 2, 10, 31, 38}));
  // The brightest pixel of plane t 1, c 1, z 3, read from its frame independently.
  EXPECT_EQ(level.At(1, 1, 3, 19, 13), 934);
  const boost::json::object document = boost::json::parse(kxReadVxfTestMetadata(output)).as_object();
  EXPECT_EQ(document.at("dataType"), "uint16");
  const boost::json::array& channels = document.at("channels").as_array();
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(channels[0].at("name"), "5-FAM/pH 9.0");
  // A green and a red dye (emission 525 and 700 nm).
  EXPECT_EQ(channels[0].at("color"), "#78E90F");
  EXPECT_EQ(channels[1].at("color"), "#FE0100");
  EXPECT_NEAR(document.at("voxelSize").at("x").as_double(), 0.167808983, 1e-8);
  // The first frames of the three time points were taken at 0.445, 11.086
  // and 21.740 s.
  EXPECT_NEAR(document.at("timeIncrementSeconds").as_double(), 10.6475, 1e-4);
}

// The frames of two positions lie interleaved in one file, so the reader has to pick every
// position's frames out of the sequence.
TEST(kxNd2FormatTest, ConvertsEachPositionAsItsOwnImage)
{
  W::cImage image;
  image.mComponents = 1;
  // Pairs of loop type and count, outermost first: 2 time points, 2 positions, 3 z planes, 12
  // frames in all. Frame = (t * 2 + position) * 3 + z, so t 1, position 1, z 2 gives (2 + 1) * 3 +
  // 2 = 11.
  image.mLoops = {{1, 2}, {2, 2}, {4, 3}};
  // One name for each round of the position loop, in its order; the checks below index this list
  // by image number.
  image.mPositionNames = {"well A1", "well B2"};
  const std::string folder = kxTestSandbox::MakeFolder("nd2");
  W::Write(folder + "plate.nd2", W::Build(image));
  const kxConverterRun run = kxConverterRun::Run({"-d", "-l", "none", "-i", folder + "plate.nd2"});
  ASSERT_EQ(run.mExitCode, 0) << run.mError;
  const std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(run.mOutput);
  ASSERT_EQ(documents.size(), 1u);
  ASSERT_EQ(documents[0].mImages.size(), 2u) << run.mOutput;
  for (int p = 0; p < 2; ++p)
  {
    std::map<std::string, std::string> attributes = documents[0].mImages[p].mAttributes;
    EXPECT_EQ(attributes["imageIndex"], std::to_string(p));
    EXPECT_EQ(attributes["dataSetName"], image.mPositionNames[p]);
    // Every position keeps all 3 z planes and both time points; the position loop itself appears
    // in no size.
    EXPECT_EQ(attributes["DataSizeV"], "5 3 3 1 2");
  }
  // Images count from 0, so 1 selects the second position, "well B2".
  const kxConverterRun convert = kxConverterRun::Run(
    {"--convert", "-i", folder + "plate.nd2", "-o", folder + "b2.vxf", "--image", "1"});
  ASSERT_EQ(convert.mExitCode, 0) << convert.mOutput << convert.mError;
  const kxVxfTestLevel level = kxReadVxfTestLevel(folder + "b2.vxf", 0);
  ASSERT_EQ(level.mShape, (std::array<hsize_t, 5>{2, 1, 3, 3, 5}));
  // Time outermost, then positions, then z: t 1, position 1, z 2 is frame 11.
  EXPECT_EQ(level.At(1, 0, 2, 2, 4), W::GetPixel(11, 4, 2, 0, 16));
}

// The same refusal shows differently in the two modes: describing still succeeds, with a document
// that holds no image and the reason on the error stream, while converting exits with 1 and gives
// the reason in the last line of its output.
TEST(kxNd2FormatTest, RefusesWhatItCannotReadWithTheReason)
{
  const std::string folder = kxTestSandbox::MakeFolder("nd2");
  // The signature starts with zero bytes, so its length of 12 is given; as a plain literal it
  // would be an empty string.
  W::Write(folder + "old.nd2", std::string("\0\0\0\x0cjP  \r\n\x87\n", 12) + std::string(200, '\0'));
  W::cImage image;
  image.mLoops = {{4, 3}};
  const std::string whole = W::Build(image);
  // Only the tail is lost: the file still begins like a whole one, so the damage cannot be told
  // from its first bytes.
  W::Write(folder + "cut.nd2", whole.substr(0, whole.size() - 100));
  for (const auto& [name, reason] : {std::pair<std::string, std::string>{"old.nd2", "JPEG 2000"},
                                     std::pair<std::string, std::string>{"cut.nd2", "cut short"}})
  {
    const std::string input = folder + name;
    const kxConverterRun describe = kxConverterRun::Run({"-d", "-l", "warning", "-i", input});
    EXPECT_EQ(describe.mExitCode, 0) << describe.mError;
    // Asserted, as the next line takes the first document without a check of its own.
    ASSERT_EQ(kxAnswerReader::Read(describe.mOutput).size(), 1u);
    EXPECT_TRUE(kxAnswerReader::Read(describe.mOutput)[0].mImages.empty()) << describe.mOutput;
    EXPECT_NE(describe.mError.find(reason), std::string::npos) << describe.mError;
    const kxConverterRun convert =
      kxConverterRun::Run({"--convert", "-i", input, "-o", folder + "out.vxf"});
    EXPECT_EQ(convert.mExitCode, 1);
    const std::string line = kxConverterRun::GetLastLine(convert.mOutput);
    // A search for the last match at or before position 0 finds the text only at the very start of
    // the line.
    EXPECT_EQ(line.rfind("error ", 0), 0u) << line;
    EXPECT_NE(line.find(reason), std::string::npos) << line;
    // A refused conversion must leave no output behind. ConvertsTheSample uses the same folder and
    // file name, so this relies on MakeFolder handing out a folder without earlier results.
    EXPECT_EQ(kxListTestFolder(folder).count("out.vxf"), 0u);
  }
}
