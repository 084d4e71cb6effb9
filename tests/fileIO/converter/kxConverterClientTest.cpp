/*
 * Runs kxConverterClient against small shell scripts that stand in for the converter.
 * WriteConverter builds a script that reports its process id and arguments on standard error and
 * then becomes a fake child which prints the given lines and exits as told. The tests compare what
 * the client sent with the argument lists kxConverterProtocol makes, and what it read back with
 * the lines the script printed. Settings supplies the shared request, with collection of standard
 * error on, since the conversion tests read the id and arguments from there.
 */
#include "kxConverterClient.h"

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "kxConverterTestSupport.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"

namespace
{
using P = kxConverterProtocol;

// A converter stand-in: the fake child doing `steps`, then `tail` with the
// client's arguments appended. First it writes its process id (exec keeps
// it) and its arguments, one per line, to standard error.
kxString WriteConverter(const kxString& name, const kxString& steps, const kxString& tail)
{
  const kxString path = kxTestSandbox::MakeFolder(name) + "VoximaConvert";
  // The steps are pasted into the script as shell text, so a step with blanks must bring its own
  // single quotes, and its text must not contain one. The stream is a temporary, so the file is
  // flushed and closed before the mode is changed and before a client starts it.
  std::ofstream(path) << "#!/bin/sh\necho $$ >&2\nprintf '%s\\n' \"$@\" >&2\nexec '" KX_FAKE_CHILD "' "
                      << steps << " " << tail << " \"$@\"\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

kxConverterClient::cRequest Settings()
{
  kxConverterClient::cRequest settings;
  settings.mCollectStandardError = true;
  // A safety net: no test may hang the suite.
  settings.mTimeout = std::chrono::milliseconds(20000);
  return settings;
}

// One client call and the argument list it must produce. The list comes from the protocol's own
// functions, so these cases check that the client passes the right values on, not how the options
// are spelled.
struct cCallCase
{
  const char* mName;
  std::function<kxConverterClient::cResult(const kxConverterClient&)> mCall;
  kxStringList mExpected;
};

using kxConverterClientCallTest = testing::TestWithParam<cCallCase>;

const P::cHostOptions kHost{"pipe", "/plugins"};

// Each call starts the converter with the protocol's command line, the
// client's host pairs included.
TEST_P(kxConverterClientCallTest, StartsTheConverterWithTheProtocolsCommandLine)
{
  const kxConverterClient client(WriteConverter("echo", "", "echoargs"), kHost);
  const kxConverterClient::cResult result = GetParam().mCall(client);
  ASSERT_TRUE(result.IsSuccess()) << result.mErrorText;
  // The child prints one argument per line. If "a b.tif" were split at the blank it would take two
  // lines and the comparison would fail.
  kxString expected;
  for (const kxString& argument : GetParam().mExpected)
    expected += argument + "\n";
  EXPECT_EQ(result.mStandardOutput, expected);
}

INSTANTIATE_TEST_SUITE_P(
  Calls, kxConverterClientCallTest,
  testing::Values(
    cCallCase{"describe",
              [](const kxConverterClient& client) {
                // One name holds a blank and one starts with a dash; both must reach the converter
                // unchanged.
                return client.Describe({"a b.tif", "-x"}, "Tiff", Settings());
              },
              P::MakeDescribeArguments(kHost, "Tiff", {"a b.tif", "-x"})},
    cCallCase{
      "describe_list",
      [](const kxConverterClient& client) { return client.DescribeList("/t/list.txt", "", Settings()); },
      P::MakeDescribeListArguments(kHost, "", "/t/list.txt")},
    cCallCase{"metadata",
              [](const kxConverterClient& client) { return client.ReadMetadata("in.tif", Settings()); },
              P::MakeMetadataArguments(kHost, "in.tif")},
    cCallCase{"file_formats",
              [](const kxConverterClient& client) { return client.ReadFileFormats(Settings()); },
              P::MakeFileFormatsArguments(kHost)},
    cCallCase{"formats", [](const kxConverterClient& client) { return client.ReadFormats(Settings()); },
              P::MakeFormatsArguments(kHost)}),
  kxTestRowName());

TEST(kxConverterClientTest, ReadsTheVersionTextOfASuccessOnly)
{
  kxInstallSandboxSysInfo(kxTestSandbox::MakeFolder("temp"));
  // The second line is the child's echo of its arguments. Just the version option appears, as this
  // client was made without host options.
  EXPECT_EQ(kxConverterClient(WriteConverter("version", "out 'Voxima Convert 1.0'", "echoargs"))
              .ReadVersion(Settings()),
            "Voxima Convert 1.0\n" + kxString(P::kVersion) + "\n");
  // Prints the same text but exits with 1, so the exit code and not the output decides whether a
  // version is returned.
  EXPECT_EQ(kxConverterClient(WriteConverter("failing", "out 'Voxima Convert 1.0' exit 1", ""))
              .ReadVersion(Settings()),
            "");
}

// A conversion reads every protocol line as it arrives: progress to the
// callback, every warning in order, the last error's text, the end; other
// lines are skipped.
TEST(kxConverterClientTest, ConvertReadsTheChildsProtocolLines)
{
  // The bare "warning" carries no text and must be skipped like "noise", which leaves two
  // warnings. Of the two errors the later one, "disk is full", is kept. The end line is followed
  // by exit code 1, so being done and having succeeded are separate results.
  const kxString steps =
    "out '" + P::FormatProgressLine(0, 0) + "' out 'noise' out '" + P::FormatWarningLine("going on") +
    "' out '" + P::FormatProgressLine(50, 40) + "' out '" +
    P::FormatWarningLine("the file ends early: no page after page 19 can be read") +
    "' out 'warning' out '" + P::FormatErrorLine("first") + "' out '" +
    P::FormatErrorLine("disk is full") + "' out '" + P::FormatDoneLine() + "' exit 1";
  const kxConverterClient client(WriteConverter("convert", steps, ""));
  std::vector<std::pair<int, int>> progress;
  pid_t started = 0;
  kxConverterClient::cRequest settings = Settings();
  settings.mOnStarted = [&started](pid_t child) { started = child; };
  const kxConverterClient::cConversionEnd end = client.Convert(
    P::cConversion(), settings, [&progress](int read, int write) { progress.emplace_back(read, write); });

  EXPECT_EQ(end.mResult.mOutcome, kxProcessRunner::OutcomeExited);
  EXPECT_EQ(end.mResult.mExitCode, P::kExitFailure);
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 0}, {50, 40}}));
  EXPECT_EQ(end.mErrorText, "disk is full");
  EXPECT_EQ(end.mWarnings,
            (kxStringList{"going on", "the file ends early: no page after page 19 can be read"}));
  EXPECT_TRUE(end.mDone);
  // The id the caller was given is the child's own.
  EXPECT_EQ(started, end.mProcessId);
  // Searching backwards from position 0 can match only at the start, so this tests that standard
  // error begins with the id the script wrote.
  EXPECT_EQ(end.mResult.mStandardError.rfind(std::to_string(end.mProcessId) + "\n", 0), 0u)
    << end.mResult.mStandardError;
}

TEST(kxConverterClientTest, ConvertSendsTheConversionsCommandLine)
{
  const kxConverterClient client(WriteConverter("convert-args", "out done exit 0", ""));
  P::cConversion conversion;
  conversion.mInput = "in.tif";
  conversion.mOutput = "out.vxf";
  conversion.mThreads = 4;
  kxConverterClient::cRequest settings = Settings();
  kxStringList lines;
  // The caller's line callback is replaced by the protocol reader.
  settings.mOnOutputLine = [&lines](const kxString& line) { lines.push_back(line); };
  const kxConverterClient::cConversionEnd end = client.Convert(conversion, settings, {});
  EXPECT_TRUE(end.mResult.IsSuccess()) << end.mResult.mErrorText;
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(end.mDone);
  // Standard error must equal the id line plus the arguments exactly, so an extra or reordered
  // argument fails too.
  kxString expected = std::to_string(end.mProcessId) + "\n";
  for (const kxString& argument : P::MakeConversionArguments(conversion))
    expected += argument + "\n";
  EXPECT_EQ(end.mResult.mStandardError, expected);
}

TEST(kxConverterClientTest, AMissingConverterDoesNotStart)
{
  const kxConverterClient client("/no-such-folder/VoximaConvert");
  const kxConverterClient::cConversionEnd end = client.Convert(P::cConversion(), Settings(), {});
  EXPECT_EQ(end.mResult.mOutcome, kxProcessRunner::OutcomeNotStarted);
  // An id of 0 means that no process was started. ReadVersion reports the same failure merely as
  // an empty text.
  EXPECT_EQ(end.mProcessId, 0);
  EXPECT_EQ(client.ReadVersion(Settings()), "");
}
} // namespace
