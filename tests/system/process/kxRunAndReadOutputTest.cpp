/*
 * Checks what kxRunAndReadOutput returns for a child program whose arguments script its behaviour:
 * its standard output after a success, an empty string otherwise. The table varies the script,
 * while the two single tests cover the child's surroundings and runs that cannot start or do not
 * finish. The fixture prepares the environment before a test and looks for leftover child
 * processes after it.
 */
#include "kxRunAndReadOutput.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxUsageTestEnvironment.h"

namespace
{
struct cOutputCase
{
  const char* mName;
  kxStringList mSteps;
  kxString mOutput;
};

class kxRunAndReadOutputTest : public testing::Test
{
protected:
  void SetUp() override { kxInstallUsageTestEnvironment(); }

  void TearDown() override
  {
    int status = 0;
    // With no child left, waitpid returns -1 and sets ECHILD. A child still running would give 0
    // and an unreaped one its process id, so both fail here.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "a child was left behind";
    EXPECT_EQ(errno, ECHILD);
  }

  // A safety net: no test may hang the suite.
  static kxProcessRunner::cRequest Limits()
  {
    kxProcessRunner::cRequest limits;
    limits.mTimeout = std::chrono::milliseconds(20000);
    return limits;
  }
};

class kxRunAndReadOutputCaseTest : public kxRunAndReadOutputTest,
                                   public testing::WithParamInterface<cOutputCase>
{
};

TEST_P(kxRunAndReadOutputCaseTest, GivesTheStandardOutputOfASuccessOnly)
{
  EXPECT_EQ(kxRunAndReadOutput(KX_FAKE_CHILD, GetParam().mSteps, {}, Limits()), GetParam().mOutput);
}

INSTANTIATE_TEST_SUITE_P(
  Children, kxRunAndReadOutputCaseTest,
  testing::Values(
    cOutputCase{
      "SeveralLinesThenExit", {"out", "one", "out", "two", "raw", "three"}, "one\ntwo\nthree\n"},
    cOutputCase{"CarriageReturnStaysInItsLine", {"raw", "a\r\nb\r"}, "a\r\nb\r\n"},
    cOutputCase{"StandardErrorDropped", {"err", "noise", "out", "version"}, "version\n"},
    cOutputCase{"NoOutput", {}, ""},
    cOutputCase{"VersionThenExitCodeTwo", {"out", "Voxima Convert Bioformats 1.0", "exit", "2"}, ""},
    cOutputCase{"Crash", {"out", "partial", "crash"}, ""},
    cOutputCase{"ErrorLineThenExitCodeOne", {"out", "partial", "err", "why", "exit", "1"}, ""}),
  kxTestRowName());

TEST_F(kxRunAndReadOutputTest, RunsInTheTemporaryFolderWithTheGivenVariablesAdded)
{
  const kxString temporary = kxUsageTestSysInfo::GetTempFolder();
  // HOME shows that a given variable replaces an inherited one, and the value with "=" that it is
  // not cut at a second equals sign.
  EXPECT_EQ(kxRunAndReadOutput(KX_FAKE_CHILD, {"env", "KX_ADDED", "env", "HOME", "pwd"},
                               {{"KX_ADDED", "a value=with equals"}, {"HOME", "/elsewhere"}}, Limits()),
            "a value=with equals\n/elsewhere\n" + temporary.substr(0, temporary.size() - 1) + "\n");
  // The added variable must reach the child without entering this process's own environment.
  EXPECT_EQ(std::getenv("KX_ADDED"), nullptr);
}

TEST_F(kxRunAndReadOutputTest, AProgramThatCannotRunOrRunsOutOfTimeGivesNothing)
{
  EXPECT_EQ(kxRunAndReadOutput(kxTestSandbox::GetRoot() + "missing", {}, {}, Limits()), "");
  kxProcessRunner::cRequest limits = Limits();
  // Replaces the 20 seconds of Limits() so that the hanging child is stopped soon; its "early"
  // line must not be returned.
  limits.mTimeout = std::chrono::milliseconds(200);
  limits.mTerminateGrace = std::chrono::milliseconds(100);
  EXPECT_EQ(kxRunAndReadOutput(KX_FAKE_CHILD, {"out", "early", "hang"}, {}, limits), "");
}
} // namespace
