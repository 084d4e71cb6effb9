// What ends a describing run that nothing can catch.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "kxDescribeFailure.h"
#include "kxTestRowName.h"

namespace
{
// Throws out of its destructor, which ends the process through
// std::terminate.
struct cFailsWhenDestroyed
{
  std::function<void()> mFail;
  ~cFailsWhenDestroyed() { mFail(); }
};
} // namespace

struct cTerminateRow
{
  const char* mName;
  std::function<void()> mFail;
  std::string mLine;
};

using kxDescribeFailureTest = testing::TestWithParam<cTerminateRow>;

// The line names the input being described, the last one set, as the line
// of a run out of memory that the describe loop catches does.
TEST_P(kxDescribeFailureTest, TheTerminateHandlerEndsTheRunWithOneLineNamingTheInput)
{
  int error[2];
  ASSERT_EQ(pipe2(error, O_CLOEXEC), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    dup2(error[1], STDERR_FILENO);
    kxDescribeFailure::InstallTerminateHandler();
    kxDescribeFailure::SetInput("/data/first.lif");
    kxDescribeFailure::SetInput("/data/cells.lif");
    {
      cFailsWhenDestroyed failing{GetParam().mFail};
    }
    _exit(0);
  }
  close(error[1]);
  std::string printed;
  char buffer[256];
  for (ssize_t count; (count = read(error[0], buffer, sizeof buffer)) > 0;)
    printed.append(buffer, static_cast<std::size_t>(count));
  close(error[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(printed, GetParam().mLine);
}

INSTANTIATE_TEST_SUITE_P(
  Failures, kxDescribeFailureTest,
  testing::Values(cTerminateRow{"OutOfMemory", [] { throw std::bad_alloc(); },
                                "error: /data/cells.lif: not enough memory while describing\n"},
                  cTerminateRow{"AnyOther", [] { throw std::runtime_error("x"); },
                                "error: /data/cells.lif: an unexpected failure ended the run\n"}),
  kxTestRowName());
