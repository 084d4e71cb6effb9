// Command lines, exit codes and the byte form of the converter's answers.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "kxAnswerReader.h"
#include "kxConverterCommands.h"
#include "kxConverterRun.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxTestTiffWriter.h"
#include "kxVxfTestReader.h"

namespace
{
// Binary mode keeps line feeds, NUL and other raw bytes as given, which the damaged files and the
// CR LF list depend on. The temporary stream is destroyed at the end of the statement, so the
// bytes are flushed and the file closed before a converter run can read it.
void WriteFile(const std::string& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every line of an answer is exactly one tag.
void ExpectOneTagPerLine(const std::string& output)
{
  // Splitting at line feeds also catches a path whose own line feed was left unescaped: its tag
  // would fall into two lines, the first without a closing '>' and the second without an opening
  // '<'.
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line))
  {
    // front() and back() are undefined on an empty string, so an empty line must end the check
    // here. An ASSERT in a helper returns from the helper alone; the calling test goes on, marked
    // as failed.
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.front(), '<') << line;
    EXPECT_EQ(line.back(), '>') << line;
    // The search starts at index 1 to pass over the opening '<' itself, so a hit is a second tag
    // or an unescaped '<' in an attribute.
    EXPECT_EQ(line.find('<', 1), std::string::npos) << line;
  }
}
} // namespace

// One refused command line. mError is the whole first line of the error text, without its line
// feed.
struct cUsageRow
{
  const char* mName;
  std::vector<std::string> mArguments;
  std::string mError;
};

class kxConverterUsageTest : public testing::TestWithParam<cUsageRow>
{
};

TEST_P(kxConverterUsageTest, RefusesWithStatusTwoAndNoAnswer)
{
  kxConverterRun run = kxConverterRun::Run(GetParam().mArguments);
  EXPECT_EQ(run.mExitCode, 2);
  EXPECT_EQ(run.mOutput, "");
  // rfind with position 0 can match at index 0 alone, which makes it a "starts with" test. Joining
  // "\nUsage:" to the message pins the end of the first line too: "Unknown option: -x" would not
  // pass if more text followed the option.
  EXPECT_EQ(run.mError.rfind(GetParam().mError + "\nUsage:", 0), 0u) << run.mError;
}

// The rows also fix which complaint wins and what belongs to a mode. LogLevelWithoutValue lacks
// both a value for -l and any -i, and -l is the one reported. -i is known to -d but an unknown
// option to --fileformats. With no arguments the name after "Unknown option: " is empty, so the
// line feed follows the blank directly.
INSTANTIATE_TEST_SUITE_P(
  Lines, kxConverterUsageTest,
  testing::Values(
    cUsageRow{"DescribeWithoutInput", {"-d", "-l", "none"}, "Missing argument for -i"},
    cUsageRow{"InputWithoutValue", {"-d", "-l", "none", "-i"}, "Missing argument for -i"},
    cUsageRow{"UnknownOption", {"-d", "-x", "-i", "a.tif"}, "Unknown option: -x"},
    cUsageRow{"LogLevelWithoutValue", {"-d", "-l"}, "Missing argument for -l"},
    cUsageRow{"MetadataWithoutInput", {"--metadata", "-l", "none"}, "Missing argument for -i"},
    cUsageRow{"FileFormatsWithInput", {"--fileformats", "-i", "a.tif"}, "Unknown option: -i"},
    cUsageRow{"ConvertWithoutOutput", {"--convert", "-i", "a.tif"}, "Missing argument for -o"},
    cUsageRow{"UnknownMode", {"-D"}, "Unknown option: -D"},
    cUsageRow{"NoArguments", {}, "Unknown option: "}),
  kxTestRowName());

TEST(kxConverterCommandTest, ListModesPrintTheirFixedTexts)
{
  // The extra options with their values must be accepted and leave no trace in the answer, which
  // is compared whole, final line feed included.
  kxConverterRun formats =
    kxConverterRun::Run({"--formats", "--crash-reporter-handler-pipe", "p", "-frp", "/x"});
  EXPECT_EQ(formats.mExitCode, 0);
  EXPECT_EQ(formats.mOutput,
            "DeltaVision Ics ImageJTiff LeicaLif Mrc NikonNd2 OlympusOib OlympusOif OmeTiff "
            "Tiff ZeissCzi ZeissLsm\n");
  kxConverterRun list = kxConverterRun::Run({"--fileformats"});
  EXPECT_EQ(list.mExitCode, 0);
  // This comparison shows that the process prints what the function returns; the two checks after
  // it look at the content itself.
  EXPECT_EQ(list.mOutput, kxGetFileFormatsText());
  ExpectOneTagPerLine(list.mOutput);
  EXPECT_NE(list.mOutput.find("<FileFormat Format=\"Tiff\" Description=\"TIFF (series)\">"),
            std::string::npos);
  kxConverterRun version = kxConverterRun::Run({"--version"});
  EXPECT_EQ(version.mExitCode, 0);
  // The expected prefix stops after "libtiff 4." so that the rest of the library's version can
  // differ between machines.
  EXPECT_EQ(version.mOutput.rfind(
              "Voxima Convert 10.2.0 (TIFF, BigTIFF, ImageJ TIFF, OME-TIFF, DeltaVision, ICS, Leica LIF, "
              "MRC, Nikon ND2, Olympus OIB, Olympus OIF, Zeiss CZI, Zeiss LSM; libtiff 4.",
              0),
            0u);
  EXPECT_EQ(version.mOutput.find("Bioformats"), std::string::npos);
  EXPECT_EQ(std::count(version.mOutput.begin(), version.mOutput.end(), '\n'), 1);
  kxConverterRun help = kxConverterRun::Run({"--help"});
  EXPECT_EQ(help.mExitCode, 0);
  EXPECT_EQ(help.mOutput.rfind("Usage:", 0), 0u);
}

TEST(kxConverterCommandTest, PathsComeBackAsReceived)
{
  std::string folder = kxTestSandbox::MakeFolder("names");
  kxTestTiffWriter writer;
  // The last two names must stay last: the read-back loop below leaves out exactly two inputs at
  // the end, the BEL and the byte that is not UTF-8.
  std::vector<std::string> names = {"quote\"d & <x>.tif", "with blank.tif", "line\nfeed.tif",
                                    "tab\tcr\r.tif",      "bell\x07.tif",   "latin\xE9.tif"};
  std::vector<std::string> inputs;
  for (const std::string& name : names)
  {
    writer.Write(folder + name);
    inputs.push_back(folder + name);
  }
  std::vector<std::string> arguments = {"-d", "-l", "none", "-i"};
  arguments.insert(arguments.end(), inputs.begin(), inputs.end());
  kxConverterRun run = kxConverterRun::Run(arguments);
  ASSERT_EQ(run.mExitCode, 0);
  ExpectOneTagPerLine(run.mOutput);
  // Same order as the names. Markup characters become named entities and control characters
  // decimal references, while the byte 0xE9 passes through unchanged.
  std::string escaped[] = {"quote&quot;d &amp; &lt;x&gt;.tif",
                           "with blank.tif",
                           "line&#10;feed.tif",
                           "tab&#9;cr&#13;.tif",
                           "bell&#7;.tif",
                           "latin\xE9.tif"};
  // The folder is searched for unescaped, so the sandbox path itself must hold no character that
  // the answer escapes.
  for (const std::string& name : escaped)
    EXPECT_NE(run.mOutput.find("<File path=\"" + folder + name + "\"/>\n"), std::string::npos) << name;
  // The documents XML can carry read back byte-equal (a BEL or a byte that is
  // not UTF-8 has no XML 1.0 form; such answers reach the program as bytes).
  std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(run.mOutput);
  ASSERT_EQ(documents.size(), inputs.size());
  // With six inputs, i runs from 0 to 3.
  for (size_t i = 0; i + 2 < inputs.size(); ++i)
  {
    ASSERT_TRUE(documents[i].mParsed);
    EXPECT_EQ(documents[i].mFilePath, inputs[i]);
    ASSERT_EQ(documents[i].mImages.size(), 1u);
    EXPECT_EQ(documents[i].mImages[0].mAttributes["path"], inputs[i]);
  }
}

TEST(kxConverterCommandTest, ListFileOfElevenInputsWithCrLf)
{
  std::string folder = kxTestSandbox::MakeFolder("list");
  kxTestTiffWriter writer;
  // The list mixes line ends on purpose: CR LF after each path, then one blank CR LF line and one
  // blank LF line after the fifth. Blank lines must yield no input.
  std::string list;
  std::vector<std::string> inputs;
  for (int i = 0; i < 11; ++i)
  {
    // Distinct sizes, so no two form a series and each answer is its own.
    writer.mWidth = 3 + i;
    std::string path = folder + "in" + std::to_string(i) + ".tif";
    writer.Write(path);
    inputs.push_back(path);
    list += path + "\r\n" + (i == 4 ? "\r\n\n" : "");
  }
  // A path listed twice is answered twice, so 11 files give 12 documents, in list order. This last
  // line ends in a bare LF.
  inputs.push_back(inputs[2]);
  list += inputs[2] + "\n";
  WriteFile(folder + "list.txt", list);
  kxConverterRun run = kxConverterRun::Run({"-d", "-l", "none", "-i", folder + "list.txt", "-mi"});
  ASSERT_EQ(run.mExitCode, 0);
  std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(run.mOutput);
  ASSERT_EQ(documents.size(), inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i)
  {
    EXPECT_EQ(documents[i].mFilePath, inputs[i]);
    ASSERT_EQ(documents[i].mImages.size(), 1u);
  }
  EXPECT_EQ(kxReadWholeTestFile(folder + "list.txt"), list) << "the list file is never changed";

  // A list file that cannot be read fails the whole run with status 1, whereas a missing image
  // named directly still gets status 0 and a document of its own.
  kxConverterRun missing = kxConverterRun::Run({"-d", "-l", "none", "-i", folder + "none.txt", "-mi"});
  EXPECT_EQ(missing.mExitCode, 1);
  EXPECT_EQ(missing.mOutput, "");
}

TEST(kxConverterCommandTest, UnreadableInputsAnswerFileOnly)
{
  std::string folder = kxTestSandbox::MakeFolder("unreadable");
  ASSERT_EQ(mkfifo((folder + "fifo.tif").c_str(), 0600), 0);
  WriteFile(folder + "text.tif", "not an image");
  mkdir((folder + "folder.tif").c_str(), 0700);
  std::vector<std::string> inputs = {folder + "fifo.tif", folder + "text.tif", folder + "folder.tif",
                                     folder + "missing.tif", ""};
  std::vector<std::string> arguments = {"-d", "-l", "none", "-i"};
  arguments.insert(arguments.end(), inputs.begin(), inputs.end());
  // Opening a FIFO for reading blocks until a writer appears, and none ever does here. The limit
  // of 20 turns such a wait into a failure instead of a stuck test.
  kxConverterRun run = kxConverterRun::Run(arguments, 20);
  ASSERT_FALSE(run.mTimedOut) << "a FIFO is never opened";
  ASSERT_EQ(run.mExitCode, 0);
  std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(run.mOutput);
  ASSERT_EQ(documents.size(), inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i)
  {
    EXPECT_TRUE(documents[i].mParsed);
    EXPECT_EQ(documents[i].mFilePath, inputs[i]);
    EXPECT_TRUE(documents[i].mImages.empty()) << inputs[i];
  }
}

TEST(kxConverterCommandTest, DamagedFilesNeverCrashOrHang)
{
  std::string folder = kxTestSandbox::MakeFolder("damaged");
  kxTestTiffWriter writer;
  writer.mWidth = 40;
  writer.mHeight = 30;
  writer.mPages = 3;
  writer.mCompression = 8;
  writer.Write(folder + "good.tif");
  std::string good = kxReadWholeTestFile(folder + "good.tif");
  std::vector<std::string> inputs;
  for (size_t cut : {size_t(4), size_t(9), good.size() / 3, good.size() / 2, good.size() - 7})
  {
    inputs.push_back(folder + "cut" + std::to_string(cut) + ".tif");
    WriteFile(inputs.back(), good.substr(0, cut));
  }
  // The fixed seed and the plain remainder give the same 40 files on each run, so a failing name
  // can be reproduced; the standard distributions may differ between libraries. Each file gets
  // four single-bit flips, and two may hit the same bit and cancel out.
  std::mt19937 random(7);
  for (int i = 0; i < 40; ++i)
  {
    std::string flipped = good;
    for (int k = 0; k < 4; ++k)
      flipped[random() % flipped.size()] ^= static_cast<char>(1u << (random() % 8));
    inputs.push_back(folder + "flip" + std::to_string(i) + ".tif");
    WriteFile(inputs.back(), flipped);
  }
  for (const std::string& input : inputs)
  {
    // One run per input keeps a crash on one file from hiding the result of the others.
    kxConverterRun run = kxConverterRun::Run({"-d", "-l", "none", "-i", input}, 20);
    ASSERT_FALSE(run.mTimedOut) << input;
    ASSERT_EQ(run.mExitCode, 0) << input;
    std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(run.mOutput);
    ASSERT_EQ(documents.size(), 1u) << input;
    // Whether an image is found is left open, since a flip may land where the file stays readable.
    // The answer just has to be well formed.
    EXPECT_TRUE(documents[0].mParsed) << input;
  }
}

TEST(kxConverterCommandTest, MetadataAnswersImageElementsOnly)
{
  std::string folder = kxTestSandbox::MakeFolder("metadata");
  kxTestTiffWriter writer;
  writer.mBits = 16;
  writer.mPages = 4;
  // The four pages are 2 channels by 2 slices. The writer's size is left at its default, 7 by 5 as
  // the expected text shows, so the extents are 7 x 0.001, 5 x 0.001 and 2 x 0.25.
  writer.mDescription = "ImageJ=1.54f\nimages=4\nchannels=2\nslices=2\nunit=nm\nspacing=250\n";
  writer.mResolutionPerCm = 1;
  writer.Write(folder + "stack & co.tif");
  kxConverterRun run = kxConverterRun::Run({"--metadata", "-l", "none", "-i", folder + "stack & co.tif"});
  ASSERT_EQ(run.mExitCode, 0);
  // Resolution 1 per nm: X and Y 0.001 µm, Z 0.25 µm.
  EXPECT_EQ(
    run.mOutput,
    "<Image>\n<ImplParameters>[kxImage]\nmName = stack &amp; co\nmUnit = um\n</ImplParameters>\n"
    "<ImplReaderDescription>ImageJ TIFF</ImplReaderDescription>\n"
    "<BaseNumberOfDataSets>1</BaseNumberOfDataSets>\n<BaseActiveDataSetIndex>0</BaseActiveDataSetIndex>\n"
    "<BaseHasSettings>false</BaseHasSettings>\n<BaseForcedVoxelSize>0 0 0</BaseForcedVoxelSize>\n"
    "<ImplSceneConfigurable>false</ImplSceneConfigurable>\n"
    "<ImplSeriesConfigurable>false</ImplSeriesConfigurable>\n"
    "<ImplDimensionSequence>0 1 2 3 4</ImplDimensionSequence>\n<ImplDataType>UInt16</ImplDataType>\n"
    "<ImplDataSizeV>7 5 2 2 1</ImplDataSizeV>\n<ImplExtendMin>0 0 0</ImplExtendMin>\n"
    "<ImplExtendMax>0.007 0.005 0.5</ImplExtendMax>\n</Image>\n");
  // Unlike -d, which still names an unreadable file, this mode prints nothing for it and ends with
  // status 0.
  kxConverterRun unreadable =
    kxConverterRun::Run({"--metadata", "-l", "none", "-i", folder + "none.tif"});
  EXPECT_EQ(unreadable.mExitCode, 0);
  EXPECT_EQ(unreadable.mOutput, "");
}
