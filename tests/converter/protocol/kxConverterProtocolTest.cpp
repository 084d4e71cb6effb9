/*
 * Checks the text exchanged between a program and its converter process, and the handling of the
 * converter's output paths. The protocol tests are mostly tables: a row holds the input and the
 * exact text or count expected, output lines are formatted and parsed back, and conversion
 * arguments are also fed to the converter's own options parser. The path tests work on real files
 * in sandbox folders. There the order matters: a file or folder is created, then locked or held
 * open, then changed or examined, and the descriptor stays open until the last check.
 */
#include "kxConverterProtocol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "kxConversionOptions.h"
#include "kxGoneProcessId.h"
#include "kxOutputPathParts.h"
#include "kxTemporaryOutputPath.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxTestUser.h"

namespace
{
using P = kxConverterProtocol;
using cLineKind = P::cLineKind;
using cArguments = std::vector<std::string>;

// One output line in both directions: what the converter prints for the
// fields, and what the readers take from that line.
struct cLineCase
{
  const char* mName;
  cLineKind mKind;
  // The two shares in percent, used by progress rows only; other rows leave them 0.
  int mRead;
  int mWrite;
  // The message or path before sanitizing or escaping; mLine holds it as it is sent.
  std::string mText;
  std::string mLine;
};

// Picks the formatter that belongs to the row's kind. Other has none, as it only ever comes out of
// parsing, and gives an empty string.
std::string Format(const cLineCase& row)
{
  switch (row.mKind)
  {
  case cLineKind::Progress:
    return P::FormatProgressLine(row.mRead, row.mWrite);
  case cLineKind::Warning:
    return P::FormatWarningLine(row.mText);
  case cLineKind::Error:
    return P::FormatErrorLine(row.mText);
  case cLineKind::Output:
    return P::FormatOutputLine(row.mText);
  case cLineKind::Done:
    return P::FormatDoneLine();
  case cLineKind::Other:
    break;
  }
  return "";
}

using kxConverterProtocolLineTest = testing::TestWithParam<cLineCase>;

TEST_P(kxConverterProtocolLineTest, FormatsAndParsesBack)
{
  const cLineCase& row = GetParam();
  EXPECT_EQ(Format(row), row.mLine);
  const P::cLine parsed = P::ParseLine(row.mLine);
  EXPECT_EQ(parsed.mKind, row.mKind);
  // Lines of another kind must leave both shares at 0.
  EXPECT_EQ(parsed.mRead, row.mKind == cLineKind::Progress ? row.mRead : 0);
  EXPECT_EQ(parsed.mWrite, row.mKind == cLineKind::Progress ? row.mWrite : 0);
  // A sent text comes back as it was sanitized, a path byte for byte.
  EXPECT_EQ(parsed.mText, row.mKind == cLineKind::Output ? row.mText : P::SanitizeText(row.mText));
}

// Each control byte of a message becomes one blank, so "\r\n" leaves two. A path must come back
// exactly, so it is escaped instead: a newline is sent as \x0a and a backslash as \x5c, which
// keeps a real backslash apart from an escape. The blank after "error" belongs to the line even
// when the text is empty.
INSTANTIATE_TEST_SUITE_P(
  Lines, kxConverterProtocolLineTest,
  testing::Values(
    cLineCase{"first_progress", cLineKind::Progress, 0, 0, "", "progress read=0 write=0"},
    cLineCase{"progress", cLineKind::Progress, 4, 17, "", "progress read=4 write=17"},
    cLineCase{"last_progress", cLineKind::Progress, 100, 100, "", "progress read=100 write=100"},
    cLineCase{"warning", cLineKind::Warning, 0, 0, "voxel size unknown on Z",
              "warning voxel size unknown on Z"},
    cLineCase{"error", cLineKind::Error, 0, 0, "compression code 41 is not supported",
              "error compression code 41 is not supported"},
    cLineCase{"error_keeps_inner_blanks", cLineKind::Error, 0, 0, " a  b ", "error  a  b "},
    cLineCase{"error_without_text", cLineKind::Error, 0, 0, "", "error "},
    cLineCase{"error_over_lines", cLineKind::Error, 0, 0, "disk\tis\r\nfull", "error disk is  full"},
    cLineCase{"output", cLineKind::Output, 0, 0, "/data/moved/a b.vxf", "output /data/moved/a b.vxf"},
    // Control bytes and the backslash escaped, other bytes as they are.
    cLineCase{"output_any_bytes", cLineKind::Output, 0, 0, "/d/a\nb\\c\td\xff\x7f.vxf",
              "output /d/a\\x0ab\\x5cc\\x09d\xff\\x7f.vxf"},
    cLineCase{"done", cLineKind::Done, 0, 0, "", "done"}),
  kxTestRowName());

struct cOtherLineCase
{
  const char* mName;
  std::string mLine;
};

using kxConverterProtocolOtherLineTest = testing::TestWithParam<cOtherLineCase>;

// Readers skip what is not a protocol line; a near miss must not count as
// progress, an error or the end.
TEST_P(kxConverterProtocolOtherLineTest, IsNoProtocolLine)
{
  const P::cLine parsed = P::ParseLine(GetParam().mLine);
  EXPECT_EQ(parsed.mKind, cLineKind::Other);
  EXPECT_EQ(parsed.mText, "");
}

// The match is strict in case, blanks and order. A share has one to three digits, so 1000 is
// refused. A path may hold only complete \x escapes with two hex digits, and a bare tab is refused
// because the formatter would have escaped it. "error" without its blank is no error line, while
// "error " is one.
INSTANTIATE_TEST_SUITE_P(
  Malformed, kxConverterProtocolOtherLineTest,
  testing::Values(cOtherLineCase{"empty", ""}, cOtherLineCase{"progress_alone", "progress"},
                  cOtherLineCase{"progress_without_write", "progress read=1"},
                  cOtherLineCase{"progress_empty_share", "progress read=1 write="},
                  cOtherLineCase{"progress_not_a_number", "progress read=x write=1"},
                  cOtherLineCase{"progress_negative", "progress read=-1 write=1"},
                  cOtherLineCase{"progress_four_digits", "progress read=1000 write=1"},
                  cOtherLineCase{"progress_swapped", "progress write=1 read=1"},
                  cOtherLineCase{"progress_double_blank", "progress read=1  write=1"},
                  cOtherLineCase{"progress_trailing_word", "progress read=1 write=1 more"},
                  cOtherLineCase{"progress_capital", "Progress read=1 write=1"},
                  cOtherLineCase{"done_with_blank", "done "},
                  cOtherLineCase{"done_leading_blank", " done"},
                  cOtherLineCase{"done_carriage_return", "done\r"},
                  cOtherLineCase{"error_alone", "error"}, cOtherLineCase{"errors", "errors occurred"},
                  cOtherLineCase{"warning_alone", "warning"},
                  cOtherLineCase{"output_without_path", "output "},
                  cOtherLineCase{"output_short_escape", "output /d/a\\x0"},
                  cOtherLineCase{"output_other_escape", "output /d/a\\n"},
                  cOtherLineCase{"output_bad_digits", "output /d/a\\xg0"},
                  cOtherLineCase{"output_bare_tab", "output /d/a\tb"},
                  cOtherLineCase{"log_style", "warning: tag 270 unreadable"}),
  kxTestRowName());

TEST(kxConverterProtocolTest, ReadsAShareAbove100As100)
{
  // Three digits pass the syntax, and the value is then capped: 150 and 999 both read as 100.
  const P::cLine parsed = P::ParseLine("progress read=150 write=999");
  EXPECT_EQ(parsed.mKind, cLineKind::Progress);
  EXPECT_EQ(parsed.mRead, 100);
  EXPECT_EQ(parsed.mWrite, 100);
}

struct cCommandCase
{
  const char* mName;
  // The result of the Make function under test, called while the table is built; the test body
  // only compares the two lists, element by element and in order.
  cArguments mArguments;
  cArguments mExpected;
};

using kxConverterProtocolCommandTest = testing::TestWithParam<cCommandCase>;

TEST_P(kxConverterProtocolCommandTest, BuildsTheCommandLine)
{
  EXPECT_EQ(GetParam().mArguments, GetParam().mExpected);
}

// With no host options set, neither the crash reporter pipe nor the plugins folder appears among
// the arguments.
const P::cHostOptions kNoHost;
const P::cHostOptions kHost{"pipe", "/plugins"};

// Sets nearly every option. The image index and the Y voxel size keep their defaults and are
// expected as "0" in the command line.
P::cConversion MakeFullConversion()
{
  P::cConversion conversion;
  // The leading dash checks that the name after -i is passed on and read back as a value, not as
  // another option.
  conversion.mInput = "-in.tif";
  conversion.mOutput = "/out/a b.vxf";
  // Blanks and apostrophes need no quoting, as each argument is an element of its own.
  conversion.mOutputFolderName = "/the user's out";
  // Image 2 of 3 travels as one option with two values, "--job-image 2 3".
  conversion.mJobImage = 2;
  conversion.mJobImages = 3;
  conversion.mLayoutFile = "/tmp/layout.xml";
  conversion.mVoxelSize[0] = 0.1;
  conversion.mVoxelSize[2] = 2.5;
  conversion.mCompression = 13;
  conversion.mThreads = 3;
  conversion.mLogFile = "/log.txt";
  conversion.mPluginsFolder = "/plugins";
  return conversion;
}

// The short form: only input, output and image are set. The command line then leaves out layout,
// voxel size, log and threads, but still names compression 2.
P::cConversion MakeImageConversion()
{
  P::cConversion conversion;
  conversion.mInput = "in.tif";
  conversion.mOutput = "out.vxf";
  conversion.mImageIndex = 7;
  return conversion;
}

// Positions count here, not just the presence of an option. A description ends with -i and its
// files, so several can follow, while a list file is followed by -mi. The file formats call leaves
// out the plugins folder even when the host has one, unlike the formats call.
INSTANTIATE_TEST_SUITE_P(
  CommandLines, kxConverterProtocolCommandTest,
  testing::Values(
    cCommandCase{"describe",
                 P::MakeDescribeArguments(kNoHost, "", {"a.tif"}),
                 {"-d", "-l", "warning", "-i", "a.tif"}},
    cCommandCase{"describe_with_host_and_format",
                 P::MakeDescribeArguments(kHost, "Tiff", {"a.tif", "b.tif"}),
                 {"-d", "-l", "warning", "--crash-reporter-handler-pipe", "pipe", "-frp", "/plugins",
                  "-if", "Tiff", "-i", "a.tif", "b.tif"}},
    cCommandCase{"describe_list",
                 P::MakeDescribeListArguments(kHost, "", "/tmp/list.txt"),
                 {"-d", "-l", "warning", "--crash-reporter-handler-pipe", "pipe", "-frp", "/plugins",
                  "-i", "/tmp/list.txt", "-mi"}},
    cCommandCase{"file_formats_without_plugins",
                 P::MakeFileFormatsArguments(kHost),
                 {"--fileformats", "--crash-reporter-handler-pipe", "pipe"}},
    cCommandCase{"formats",
                 P::MakeFormatsArguments(kHost),
                 {"--formats", "--crash-reporter-handler-pipe", "pipe", "-frp", "/plugins"}},
    cCommandCase{"formats_alone", P::MakeFormatsArguments(kNoHost), {"--formats"}},
    cCommandCase{"metadata",
                 P::MakeMetadataArguments(kHost, "x.tif"),
                 {"--metadata", "-l", "none", "-i", "x.tif", "--crash-reporter-handler-pipe", "pipe",
                  "-frp", "/plugins"}},
    cCommandCase{"version", P::MakeVersionArguments(), {"--version"}},
    cCommandCase{"conversion_of_an_image",
                 P::MakeConversionArguments(MakeImageConversion()),
                 {"--convert", "-i", "in.tif", "-o", "out.vxf", "--image", "7", "--compression", "2"}},
    cCommandCase{"conversion_with_everything",
                 P::MakeConversionArguments(MakeFullConversion()),
                 {"--convert",
                  "-i",
                  "-in.tif",
                  "-o",
                  "/out/a b.vxf",
                  "--output-folder-name",
                  "/the user's out",
                  "--image",
                  "0",
                  "--job-image",
                  "2",
                  "3",
                  "--layout",
                  "/tmp/layout.xml",
                  "--voxel-size",
                  "0.1",
                  "0",
                  "2.5",
                  "--compression",
                  "13",
                  "--log",
                  "/log.txt",
                  "--threads",
                  "3",
                  "-frp",
                  "/plugins"}}),
  kxTestRowName());

// What the program sends is what the converter's own parser reads.
TEST(kxConverterProtocolTest, ConversionArgumentsReadBackThroughTheConvertersParser)
{
  for (const P::cConversion& sent : {MakeFullConversion(), MakeImageConversion()})
  {
    const cArguments arguments = P::MakeConversionArguments(sent);
    // The first argument chooses the mode; the options parser takes only what follows it, hence
    // begin() + 1 below.
    ASSERT_EQ(arguments.front(), P::kConvert);
    kxConversionOptions read;
    std::string problem;
    ASSERT_TRUE(
      kxConversionOptions::Parse(cArguments(arguments.begin() + 1, arguments.end()), read, problem))
      << problem;
    EXPECT_EQ(read.mInput, sent.mInput);
    EXPECT_EQ(read.mOutput, sent.mOutput);
    EXPECT_EQ(read.mOutputFolderName, sent.mOutputFolderName);
    EXPECT_EQ(read.mImageIndex, sent.mImageIndex);
    // Both sides are brought to uint64_t for the comparison. The image conversion sets no job
    // numbers, so there the defaults of both types have to agree.
    EXPECT_EQ(static_cast<uint64_t>(read.mJobImage), sent.mJobImage);
    EXPECT_EQ(static_cast<uint64_t>(read.mJobImages), sent.mJobImages);
    EXPECT_EQ(read.mLayoutFile, sent.mLayoutFile);
    // The voxel size travels as the shortest text of the double, whole.
    EXPECT_EQ(read.mVoxelSizeX, sent.mVoxelSize[0]);
    EXPECT_EQ(read.mVoxelSizeY, sent.mVoxelSize[1]);
    EXPECT_EQ(read.mVoxelSizeZ, sent.mVoxelSize[2]);
    EXPECT_EQ(read.mCompression, sent.mCompression);
    // Without a thread count no --threads is sent and the reader's own default applies, so there
    // is nothing to compare.
    if (sent.mThreads > 0)
      EXPECT_EQ(read.mThreads, sent.mThreads);
    EXPECT_EQ(read.mLogFile, sent.mLogFile);
  }
}

TEST(kxConverterProtocolTest, SanitizesTextToOneBoundedLineOfUtf8)
{
  // One blank for each control byte: the tab gives one, "\r\n" two, and the last byte a trailing
  // one.
  EXPECT_EQ(kxConverterProtocol::SanitizeText("a\tb\r\nc\x01"), "a b  c ");
  // The complete two-byte character stays. FF, and C3 without its second byte, become one question
  // mark each.
  EXPECT_EQ(kxConverterProtocol::SanitizeText("caf\xC3\xA9 \xFF\xC3"), "caf\xC3\xA9 ??");
  // Overlong and surrogate forms are not UTF-8.
  EXPECT_EQ(kxConverterProtocol::SanitizeText("\xC0\xAF\xED\xA0\x80"), "?????");
  // 999 bytes and a 2-byte character: the character does not fit.
  const std::string cut = kxConverterProtocol::SanitizeText(std::string(999, 'x') + "\xC3\xA9" + "tail");
  // The limit is 1000 bytes and 999 + 2 would be 1001. The cut ends the text there: the "t" of
  // "tail" would fit but is not pulled forward.
  EXPECT_EQ(cut, std::string(999, 'x'));
  // Plain ASCII fills the limit exactly.
  EXPECT_EQ(kxConverterProtocol::SanitizeText(std::string(1200, 'y')).size(), 1000u);
}

struct cSummaryCase
{
  const char* mName;
  std::vector<std::string> mWarnings;
  std::string mSummary;
};

using kxConverterProtocolSummaryTest = testing::TestWithParam<cSummaryCase>;

// The few words a list row shows for the warnings: the known texts exactly
// as the converter makes them, anything else only counted.
TEST_P(kxConverterProtocolSummaryTest, ShortensKnownTextsAndCountsTheRest)
{
  EXPECT_EQ(P::SummarizeWarnings(GetParam().mWarnings), GetParam().mSummary);
}

// Only a single warning of a known form gets its own words. Two or more are just counted, even
// when one of them is known. The number must be plain digits, so "-3" and a missing number fall
// back to "1 warning", as does a text with a member's name in front. The noun follows the number:
// 1 page, 19 pages.
INSTANTIATE_TEST_SUITE_P(
  Warnings, kxConverterProtocolSummaryTest,
  testing::Values(
    cSummaryCase{"None", {}, ""},
    cSummaryCase{"EndsEarly", {P::FormatEndsEarlyText(19)}, "ends early: 19 pages"},
    cSummaryCase{"EndsAfterOnePage", {P::FormatEndsEarlyText(1)}, "ends early: 1 page"},
    cSummaryCase{"EmptyPositions", {P::FormatEmptyPositionsText(3)}, "3 positions empty"},
    cSummaryCase{"OneEmptyPosition", {P::FormatEmptyPositionsText(1)}, "1 position empty"},
    // A series member's text names the member first.
    cSummaryCase{"MemberEndsEarly", {"m3.tif: " + P::FormatEndsEarlyText(2)}, "1 warning"},
    cSummaryCase{"NoNumber", {"the file ends early: no page after page  can be read"}, "1 warning"},
    cSummaryCase{
      "SignedNumber", {"-3 series positions have no file and are filled with zeros"}, "1 warning"},
    cSummaryCase{"Other", {"voxel size unknown on Z"}, "1 warning"},
    cSummaryCase{"Several", {P::FormatEndsEarlyText(19), "voxel size unknown on Z"}, "2 warnings"}),
  kxTestRowName());

TEST(kxConverterProtocolTest, WarningTextsKeepTheirWords)
{
  // The words are spelled out here because the summary rows build their warnings with the same
  // formatters and would not notice a change. The NoNumber and SignedNumber rows copy these words
  // by hand, so they have to follow any new wording to keep testing the number.
  EXPECT_EQ(P::FormatEndsEarlyText(19), "the file ends early: no page after page 19 can be read");
  EXPECT_EQ(P::FormatEmptyPositionsText(3), "3 series positions have no file and are filled with zeros");
}

struct cEmptyPositionsCase
{
  const char* mName;
  // The largest index on each axis, counted from 0, so an axis has one position more than its
  // entry.
  std::vector<uint64_t> mLargestIndices;
  uint64_t mFilled;
  uint64_t mEmpty;
};

using kxConverterProtocolEmptyPositionsTest = testing::TestWithParam<cEmptyPositionsCase>;

// What the program warns of before the conversion and the converter while
// it converts: one count.
TEST_P(kxConverterProtocolEmptyPositionsTest, CountsTheGridLessTheFilledPositions)
{
  EXPECT_EQ(P::CountEmptyPositions(GetParam().mLargestIndices, GetParam().mFilled), GetParam().mEmpty);
}

// {1, 2, 0} is a grid of 2 * 3 * 1 = 6 positions; with 4 filled, 2 are empty. With no file at all
// the count is 0, not the size of the grid. A grid too large for 64 bits is held at UINT64_MAX
// instead of wrapping: UINT64_MAX * 2 less 2 filled gives UINT64_MAX - 2, and the largest index of
// UINT64_MAX does not wrap to 0 when one is added.
INSTANTIATE_TEST_SUITE_P(
  Grids, kxConverterProtocolEmptyPositionsTest,
  testing::Values(cEmptyPositionsCase{"Full", {1, 2, 0}, 6, 0},
                  cEmptyPositionsCase{"Gaps", {1, 2, 0}, 4, 2}, cEmptyPositionsCase{"NoFile", {3}, 0, 0},
                  cEmptyPositionsCase{"GridBeyondUint64", {UINT64_MAX - 1, 1}, 2, UINT64_MAX - 2},
                  cEmptyPositionsCase{"LargestIndexIsUint64Max", {UINT64_MAX}, 1, UINT64_MAX - 1}),
  kxTestRowName());

TEST(kxTemporaryOutputPathTest, AppendsThePidAndShortensLongNamesAtACharacterBoundary)
{
  EXPECT_EQ(kxGetTemporaryOutputPath("/data/out.vxf", 4711), "/data/out.vxf.part-4711");
  EXPECT_EQ(kxGetTemporaryOutputPath("out.vxf", 1), "out.vxf.part-1");
  // The suffix ".part-12345" takes 11 bytes, so 244 remain of the 255 a file name may have on
  // common file systems. The folder does not count towards that.
  const std::string ascii = kxGetTemporaryOutputPath("/d/" + std::string(300, 'a'), 12345);
  EXPECT_EQ(ascii, "/d/" + std::string(244, 'a') + ".part-12345");
  // 2-byte characters: cut after a whole one, never inside.
  std::string wide;
  for (int i = 0; i < 150; ++i)
    wide += "\xC3\xA9";
  // 244 bytes are 122 whole characters, so nothing is lost to the boundary.
  EXPECT_EQ(kxGetTemporaryOutputPath("/d/" + wide, 12345), "/d/" + wide.substr(0, 244) + ".part-12345");
  // The leading "a" shifts every character by one byte. A cut at 244 would split one, so the name
  // keeps 1 + 242 bytes.
  EXPECT_EQ(kxGetTemporaryOutputPath("/d/a" + wide, 12345), "/d/a" + wide.substr(0, 242) + ".part-12345");
}

TEST(kxTemporaryOutputPathTest, ATemporarysNameGivesBackTheNameItStandsFor)
{
  EXPECT_EQ(kxGetOutputNameOfTemporary("out.vxf.part-4711"), "out.vxf");
  // Only the last suffix is taken off; an earlier ".part-1" belongs to the output's own name.
  EXPECT_EQ(kxGetOutputNameOfTemporary("a.part-1.vxf.part-2"), "a.part-1.vxf");
  // Refused in turn: no suffix, no digits, a letter after the digits, no name before the suffix,
  // and no dash.
  for (const char* other : {"out.vxf", "out.vxf.part-", "out.vxf.part-12x", ".part-12", "out.vxf.part12"})
    EXPECT_EQ(kxGetOutputNameOfTemporary(other), "") << other;
}

struct cTemporaryRow
{
  const char* mName;
  // Whose process id the temporary's name ends with: it tells nothing.
  enum cWriter
  {
    Gone,
    Running,
    ThisProcess
  } mWriter;
  enum cKind
  {
    OwnFile,
    OtherUsersFile,
    Link,
    Fifo
  } mKind;
  // Whether a writer holds the temporary's lock.
  bool mLocked;
  // Expected both from looking at the temporary and from trying to remove it.
  kxTemporaryState mState;
};

class kxTemporaryStateTest : public testing::TestWithParam<cTemporaryRow>
{
};

// Only a temporary whose lock nobody holds is left over, whatever process
// its id names here; only this user's is removed, and nothing else.
TEST_P(kxTemporaryStateTest, IsLeftOverOnlyWhenNobodyHoldsItsLock)
{
  const cTemporaryRow& row = GetParam();
  if (row.mKind == cTemporaryRow::OtherUsersFile && geteuid() != 0)
    GTEST_SKIP() << "only a superuser can give a file away";
  // A folder for each row, so that what one row leaves behind cannot disturb another.
  const std::string folder = kxTestSandbox::MakeFolder(std::string("temporary_") + row.mName);
  // The parent process serves as one that is surely running but never wrote the file.
  const std::map<cTemporaryRow::cWriter, std::string> writers = {
    {cTemporaryRow::Gone, std::to_string(kxGetGoneProcessId())},
    {cTemporaryRow::Running, std::to_string(getppid())},
    {cTemporaryRow::ThisProcess, std::to_string(getpid())}};
  const std::string path = folder + "out.vxf.part-" + writers.at(row.mWriter);
  // The link's target does not exist, so the checks below use lstat, which looks at the link
  // itself; stat would report it as missing.
  if (row.mKind == cTemporaryRow::Link)
    ASSERT_EQ(symlink("elsewhere", path.c_str()), 0);
  else if (row.mKind == cTemporaryRow::Fifo)
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  else
    std::ofstream(path) << "partial";
  // Done after writing, so that the content is in place before the owner changes.
  if (row.mKind == cTemporaryRow::OtherUsersFile)
    ASSERT_EQ(chown(path.c_str(), kxTestUser::kNobody, kxTestUser::kNobody), 0);
  // The writer's open of the file, here in this process: the lock belongs
  // to the open, not to the process.
  const int writer = row.mLocked ? open(path.c_str(), O_RDWR | O_CLOEXEC) : -1;
  // The descriptor has to stay open until the checks are done, since closing it would release the
  // lock and make the file look left over.
  if (row.mLocked)
    ASSERT_TRUE(kxLockTemporary(writer)) << std::strerror(errno);
  // The functions take the open folder and a name within it, not a full path.
  const int listed = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(listed, 0);
  // The folder's path ends with a slash, so what remains is the bare file name.
  const std::string name = path.substr(folder.size());
  // Asked before the removal, which may delete the file. The lstat below confirms that asking
  // alone removes nothing.
  EXPECT_EQ(kxGetTemporaryState(listed, name), row.mState);
  struct stat status
  {
  };
  EXPECT_EQ(lstat(path.c_str(), &status), 0);
  EXPECT_EQ(kxRemoveLeftOverTemporary(listed, name), row.mState);
  // Only a left-over file of this user is gone afterwards. One of another user is reported as such
  // but stays, like everything in state Written.
  EXPECT_EQ(lstat(path.c_str(), &status) == 0, row.mState != kxTemporaryState::LeftOver);
  close(listed);
  if (writer >= 0)
    close(writer);
}

// Written is also the answer for what is no regular file, so links and FIFOs are left alone. The
// lock counts before the owner: another user's locked file is Written, and only an unlocked one is
// LeftOverOfAnotherUser.
INSTANTIATE_TEST_SUITE_P(
  Table, kxTemporaryStateTest,
  testing::Values(
    cTemporaryRow{"unlocked", cTemporaryRow::Gone, cTemporaryRow::OwnFile, false,
                  kxTemporaryState::LeftOver},
    // A running process, or this one, under the id: not the writer.
    cTemporaryRow{"unlocked_with_a_running_id", cTemporaryRow::Running, cTemporaryRow::OwnFile, false,
                  kxTemporaryState::LeftOver},
    cTemporaryRow{"unlocked_with_this_processs_id", cTemporaryRow::ThisProcess, cTemporaryRow::OwnFile,
                  false, kxTemporaryState::LeftOver},
    // A writer in another namespace or on another host, whose id names no
    // process here.
    cTemporaryRow{"locked_with_a_gone_id", cTemporaryRow::Gone, cTemporaryRow::OwnFile, true,
                  kxTemporaryState::Written},
    cTemporaryRow{"another_users_unlocked", cTemporaryRow::Gone, cTemporaryRow::OtherUsersFile, false,
                  kxTemporaryState::LeftOverOfAnotherUser},
    cTemporaryRow{"another_users_locked", cTemporaryRow::Gone, cTemporaryRow::OtherUsersFile, true,
                  kxTemporaryState::Written},
    cTemporaryRow{"link", cTemporaryRow::Gone, cTemporaryRow::Link, false, kxTemporaryState::Written},
    // Looked at without blocking.
    cTemporaryRow{"fifo", cTemporaryRow::Gone, cTemporaryRow::Fifo, false, kxTemporaryState::Written}),
  kxTestRowName());

TEST(kxTemporaryOutputPathTest, ANameOfNoTemporaryIsNeverLeftOver)
{
  const std::string folder = kxTestSandbox::MakeFolder("leftover_names");
  const std::string gone = std::to_string(kxGetGoneProcessId());
  const int listed = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(listed, 0);
  // No suffix, process id 0, a letter after the id, and no output name before the suffix.
  for (const std::string& name : std::vector<std::string>{"out.vxf", "out.vxf.part-0",
                                                          "out.vxf.part-" + gone + "x", ".part-" + gone})
  {
    // The file is this user's and unlocked, so only its name can keep it from being removed.
    std::ofstream(folder + name) << "x";
    EXPECT_EQ(kxRemoveLeftOverTemporary(listed, name), kxTemporaryState::Written) << name;
    EXPECT_EQ(access((folder + name).c_str(), F_OK), 0) << name;
  }
  close(listed);
}

TEST(kxOutputPathPartsTest, SplitsAtTheLastSlash)
{
  // A path without a slash lies in ".", and a file in the root keeps "/" as its folder instead of
  // an empty string. Nothing is normalized: "/data/." stays as it is.
  const std::vector<std::array<std::string, 3>> cases = {
    {"/data/cells/out.vxf", "/data/cells", "out.vxf"},
    {"out.vxf", ".", "out.vxf"},
    {"/out.vxf", "/", "out.vxf"},
    {"sub/out.vxf", "sub", "out.vxf"},
    {"/data/./out.vxf", "/data/.", "out.vxf"}};
  for (const auto& [path, folder, name] : cases)
  {
    const kxOutputPathParts parts = kxOutputPathParts::Split(path);
    EXPECT_EQ(parts.mFolder, folder) << path;
    EXPECT_EQ(parts.mName, name) << path;
  }
}

// What happens to a held folder before it is named, in `root` ("root/out"
// is the folder held); the expected name, with NAMED for the name the user
// chose and ROOT for the real path of `root`.
struct cFolderNameRow
{
  const char* mName;
  // Runs after the folder has been opened, so it changes the names while the descriptor keeps
  // referring to the same folder.
  std::function<void(const std::string& root)> mChange;
  std::string mShown;
};

using kxOutputFolderNameTest = testing::TestWithParam<cFolderNameRow>;

// A held folder is named as the user chose it while that name leads there,
// else where it is now; one with no name left is named as it was chosen,
// never by the kernel's "(deleted)".
TEST_P(kxOutputFolderNameTest, NamesTheFolderAsTheUserKnowsIt)
{
  const std::string root = kxTestSandbox::MakeFolder(std::string("named_") + GetParam().mName);
  ASSERT_EQ(mkdir((root + "out").c_str(), 0700), 0);
  ASSERT_EQ(symlink((root + "out").c_str(), (root + "link").c_str()), 0);
  // The user's name for the folder is the link, which differs from the real path. A result of
  // NAMED therefore shows that the chosen name was kept and not resolved.
  const std::string named = root + "link";
  // O_PATH is enough to refer to the folder without reading it, and the descriptor follows the
  // folder through a rename.
  const int folder = open((root + "out").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  GetParam().mChange(root);
  // The sandbox may itself lie behind a link, while the folder's present place is expected as a
  // real path. realpath allocates the result, so it is copied and then freed.
  char* real = realpath(root.c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  const std::string realRoot = real;
  free(real);
  std::string shown = GetParam().mShown;
  // A placeholder counts only at the start, so "ROOT/moved" becomes the real root followed by
  // "/moved".
  for (const auto& [field, value] :
       {std::pair<std::string, std::string>{"NAMED", named}, {"ROOT", realRoot}})
    if (shown.find(field) == 0)
      shown.replace(0, field.size(), value);
  EXPECT_EQ(kxOutputPathParts::GetFolderName(folder, named), shown);
  close(folder);
}

INSTANTIATE_TEST_SUITE_P(
  Changes, kxOutputFolderNameTest,
  testing::Values(
    cFolderNameRow{"Unchanged", [](const std::string&) {}, "NAMED"},
    cFolderNameRow{"Moved",
                   [](const std::string& root) {
                     // The link now leads nowhere, so the folder's present place is shown instead.
                     ASSERT_EQ(rename((root + "out").c_str(), (root + "moved").c_str()), 0);
                   },
                   "ROOT/moved"},
    cFolderNameRow{"MovedAndTheOldPlaceTaken",
                   [](const std::string& root) {
                     ASSERT_EQ(rename((root + "out").c_str(), (root + "moved").c_str()), 0);
                     // The link leads to a folder again, but to a new one. Finding that the chosen
                     // name exists is not enough; it has to be the same folder as the one held.
                     ASSERT_EQ(mkdir((root + "out").c_str(), 0700), 0);
                   },
                   "ROOT/moved"},
    cFolderNameRow{"Removed",
                   [](const std::string& root) { ASSERT_EQ(rmdir((root + "out").c_str()), 0); }, "NAMED"},
    cFolderNameRow{"MovedThenRemoved",
                   [](const std::string& root) {
                     ASSERT_EQ(rename((root + "out").c_str(), (root + "moved").c_str()), 0);
                     // The folder has no name left, neither the old nor the new, so the chosen one
                     // is shown although it leads nowhere.
                     ASSERT_EQ(rmdir((root + "moved").c_str()), 0);
                   },
                   "NAMED"}),
  kxTestRowName());
} // namespace
