/*
 * Checks two things of the application class: the data cache size it computes from the physical
 * memory, and the command-line options that end the program during start-up. The first calls a
 * static function with a table of sizes. The second runs the built program as a child process and
 * compares its exit code and what it prints.
 */
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include "kxTestSandbox.h"
#include "kxVoximaFileConverterApplicationQt.h"

namespace
{
struct cCacheCase
{
  uint32_t mMemory;
  uint32_t mCache;
};

class kxDataCacheSizeTest : public testing::TestWithParam<cCacheCase>
{
};

struct cCommandLineCase
{
  const char* mName;
  QStringList mArguments;
  int mExitCode;
  // Looked for as a part of the output, not compared with the whole of it.
  const char* mOutput;
  const char* mError;
};

class kxCommandLineTest : public testing::TestWithParam<cCommandLineCase>
{
};
} // namespace

TEST_P(kxDataCacheSizeTest, FollowsThePhysicalMemory)
{
  EXPECT_EQ(kxVoximaFileConverterApplicationQt::ComputeDataCacheSize(GetParam().mMemory),
            GetParam().mCache);
}

// The rows fit a quarter of the memory, raised to at least 2000 and then limited to 8000 and to 80
// % of the memory. So 16000 gives 4000, 64000 stops at 8000, 4000 is raised from 1000 to 2000, and
// 1024 gives 819 (819.2 cut off).
INSTANTIATE_TEST_SUITE_P(Memories, kxDataCacheSizeTest,
                         testing::Values(cCacheCase{16000, 4000}, cCacheCase{64000, 8000},
                                         cCacheCase{65536, 8000}, cCacheCase{4000, 2000},
                                         cCacheCase{8192, 2048}, cCacheCase{2000, 1600},
                                         cCacheCase{1024, 819}),
                         [](const testing::TestParamInfo<cCacheCase>& info) {
                           // The name holds only the memory size, so two rows must not share one.
                           return "MB" + std::to_string(info.param.mMemory);
                         });

// The real program with a request to end during start-up: it prints, ends
// with the code and never shows its window (it would wait for the user).
TEST_P(kxCommandLineTest, EndsWithItsExitCodeAndTexts)
{
  const cCommandLineCase& row = GetParam();
  QProcess program;
  // setProcessEnvironment replaces the child's whole environment, so the variable is added to a
  // copy of the current one. The offscreen platform needs no display.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(environment);
  program.start(KX_PROGRAM_PATH, row.mArguments);
  // Also fails when the program could not be started.
  ASSERT_TRUE(program.waitForFinished(60000)) << row.mName;
  // An exit code means nothing after a crash, so the way the program ended is checked first.
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), row.mExitCode);
  const QString output = QString::fromUtf8(program.readAllStandardOutput());
  const QString error = QString::fromUtf8(program.readAllStandardError());
  EXPECT_TRUE(output.contains(row.mOutput)) << output.toStdString();
  EXPECT_TRUE(error.contains(row.mError)) << error.toStdString();
  // The web client and the first-run dialog are linked in and registered.
  EXPECT_FALSE(error.contains("Error: Element self registration failed!"))
    << error.toStdString();
}

// The version text is matched only up to the bracket, so what follows it may vary. An unknown
// option prints the usage to standard output but its error to standard error.
INSTANTIATE_TEST_SUITE_P(
  Options, kxCommandLineTest,
  testing::Values(
    cCommandLineCase{"Help", {"-h"}, 0,
                     "Voxima File Converter Command Line Tool Usage:\nAllowed options:\n"
                     "  -h [ --help ]         Print available options\n"
                     "  -i [ --input ] arg    Input image(s)\n"
                     "  -v [ --version ]      Voxima File Converter version\n",
                     ""},
    cCommandLineCase{"Version", {"--version"}, 0, "VoximaFileConverter x64 10.2.0 [", ""},
    cCommandLineCase{"Unknown", {"--bogus", "/no/such.tif"}, 1, "Usage:\nAllowed options:",
                     "Unknown option: --bogus"},
    cCommandLineCase{"MissingValue", {"-i"}, 1, "", "Error: the required argument for option"}),
  [](const testing::TestParamInfo<cCommandLineCase>& info) { return info.param.mName; });
