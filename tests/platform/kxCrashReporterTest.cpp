/*
 * Starts a helper program that ends itself in a chosen way, then checks the crash report left on
 * disk. The helper's first argument picks the ending, kxProcessRunner runs it under a time limit,
 * and the .dmp files are looked up in the folder that kxCrashReporter::GetReportsDir gives in this
 * process. Helper and test must therefore resolve the same folder, which rests on the environment
 * they share. The last test starts no helper and checks only how that folder follows
 * XDG_DATA_HOME.
 */
#include "kxCrashReporter.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "kxPrivateFileTestSupport.h"
#include "kxProcessRunner.h"
#include "kxScopedEnvironmentVariable.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"

namespace
{
namespace fs = std::filesystem;

std::vector<fs::path> ListReports()
{
  std::vector<fs::path> reports;
  const fs::path folder = kxCrashReporter::GetReportsDir();
  // Before the first report the folder may not exist, and directory_iterator would throw on it; a
  // missing folder counts as no reports.
  if (fs::is_directory(folder))
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".dmp")
        reports.push_back(entry.path());
  return reports;
}

struct cCrashCase
{
  // Also the crash the helper is asked for.
  const char* mName;
  // The signal that must end the helper; 0 stands for a clean exit, after which no report may
  // exist.
  int mSignal;
};

void PrintTo(const cCrashCase& row, std::ostream* stream)
{
  *stream << row.mName;
}

class kxCrashReporterCrashTest : public testing::TestWithParam<cCrashCase>
{
};

TEST_P(kxCrashReporterCrashTest, WritesOneReportAndEndsByTheSignal)
{
  const cCrashCase& row = GetParam();
  const std::vector<fs::path> before = ListReports();

  kxProcessRunner::cRequest request;
  request.mProgram = KX_CRASH_HELPER;
  request.mArguments = {row.mName, "annotate"};
  request.mTimeout = std::chrono::seconds(20);
  const kxProcessRunner::cResult result = kxProcessRunner::Run(request);

  std::vector<fs::path> reports = ListReports();
  // The count of exactly one report below is not taken relative to an earlier listing, so it
  // proves something only if the folder started empty.
  ASSERT_TRUE(before.empty());
  if (row.mSignal == 0)
  {
    EXPECT_TRUE(result.IsSuccess()) << result.mErrorText;
    EXPECT_TRUE(reports.empty());
    return;
  }
  // Writing the report must not turn the crash into an ordinary exit: the parent still has to see
  // the original signal.
  ASSERT_EQ(result.mOutcome, kxProcessRunner::OutcomeKilledBySignal) << result.mErrorText;
  EXPECT_EQ(result.mSignal, row.mSignal);
  ASSERT_EQ(reports.size(), 1u);

  struct stat info;
  ASSERT_EQ(::stat(reports[0].c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::ifstream file(reports[0]);
  std::stringstream text;
  text << file.rdbuf();
  // Each entry is searched together with its line end, so a longer value that merely starts the
  // same, such as "build=671640", does not match.
  for (const std::string& line :
       {"signal=" + std::to_string(row.mSignal), std::string("company=Tarnhold"),
        std::string("product=VoximaFileConverter"), std::string("version=10.2.0"),
        std::string("build=67164"), std::string("program=") + KX_CRASH_HELPER,
        std::string("annotation.application_exit=~kxVoximaFileConverterApplicationQt")})
    EXPECT_NE(text.str().find(line + "\n"), std::string::npos) << line << "\n" << text.str();

  // The upload passes the folder with its separator and the file name.
  kxCrashReporter::RemoveReport(kxCrashReporter::GetReportsDir() + reports[0].filename().string());
  // Leaving the folder empty is also what lets the next row pass its check for no earlier reports.
  EXPECT_TRUE(ListReports().empty());
}

// "overflow" and "thread" expect the same signal as "segv" but differ in where the fault hits: on
// an exhausted stack, and on a thread other than the main one.
INSTANTIATE_TEST_SUITE_P(Signals, kxCrashReporterCrashTest,
                         testing::Values(cCrashCase{"segv", SIGSEGV}, cCrashCase{"overflow", SIGSEGV},
                                         cCrashCase{"thread", SIGSEGV}, cCrashCase{"bus", SIGBUS},
                                         cCrashCase{"fpe", SIGFPE}, cCrashCase{"ill", SIGILL},
                                         cCrashCase{"abort", SIGABRT}, cCrashCase{"none", 0}),
                         kxTestRowName());

struct cUmaskCase
{
  const char* mName;
  mode_t mMask;
};

class kxCrashReporterUmaskTest : public testing::TestWithParam<cUmaskCase>
{
};

// Reports may hold paths and annotations: the user's alone, whatever umask
// the crashing program had.
TEST_P(kxCrashReporterUmaskTest, ReportAndItsFoldersAreTheUsersAlone)
{
  const std::string data = kxTestSandbox::MakeFolder(std::string("data-") + GetParam().mName);
  // Gives each row a data folder of its own, so the single report expected below can only come
  // from this run.
  const kxScopedEnvironmentVariable dataHome("XDG_DATA_HOME", data.c_str());
  kxProcessRunner::cRequest request;
  request.mProgram = KX_CRASH_HELPER;
  request.mArguments = {"segv"};
  request.mTimeout = std::chrono::seconds(20);
  {
    // A child process inherits the umask, so setting it here reaches the helper; the block ends
    // its scope before the results are examined.
    const kxScopedUmask umask(GetParam().mMask);
    kxProcessRunner::Run(request);
  }
  EXPECT_EQ(kxGetFileMode(data + "Tarnhold"), 0700);
  EXPECT_EQ(kxGetFileMode(kxCrashReporter::GetReportsDir()), 0700);
  const std::vector<fs::path> reports = ListReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(kxGetFileMode(reports[0].string()), 0600);
}

// Mask 0 removes nothing, so narrow modes must be asked for explicitly. Mask 0277 also takes the
// owner's write bit: 0700 would become 0500 and 0600 would become 0400, so the expected modes hold
// only if they are set regardless of the mask.
INSTANTIATE_TEST_SUITE_P(Masks, kxCrashReporterUmaskTest,
                         testing::Values(cUmaskCase{"None", 0}, cUmaskCase{"OwnerBits", 0277}),
                         kxTestRowName());

TEST(kxCrashReporter, ReportsFolderLiesInTheUsersDataFolder)
{
  const std::string home = std::getenv("HOME");
  const std::string fallback = home + "/.local/share/Tarnhold/CrashReports/";
  struct cCase
  {
    const char* mDataHome;
    std::string mFolder;
  };
  // An absolute value is used with or without its trailing slash, giving one separator either way;
  // a relative, empty or unset one falls back to the folder under HOME.
  const cCase cases[] = {
    {"/data/home", "/data/home/Tarnhold/CrashReports/"},
    {"/data/home/", "/data/home/Tarnhold/CrashReports/"},
    {"relative/data", fallback},
    {"", fallback},
    {nullptr, fallback},
  };
  for (const cCase& row : cases)
  {
    kxScopedEnvironmentVariable dataHome("XDG_DATA_HOME", row.mDataHome);
    EXPECT_EQ(kxCrashReporter::GetReportsDir(), row.mFolder)
      << (row.mDataHome ? row.mDataHome : "(unset)");
  }
  EXPECT_EQ(kxCrashReporter::GetHandlerPipe(), "");
}
} // namespace
