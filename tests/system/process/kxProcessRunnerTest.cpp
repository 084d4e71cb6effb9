/*
 * Runs real child processes through kxProcessRunner::Run and checks how each run ends, what output
 * comes back and that no child is left over. Most tests drive a helper program whose arguments are
 * a list of steps, such as printing a line, hanging or crashing; two use the shell to create
 * grandchildren. A table covers exits, signals, time limits and output caps. Separate tests cover
 * failed starts, cancelling, callbacks that throw, arguments, environment and parallel runs. The
 * shared fixture looks for leftover children after each test, so a test can pass its own checks
 * and still fail there.
 */
#include "kxProcessRunner.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <thread>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "kxTestRowName.h"
#include "kxTestSandbox.h"

namespace
{
using std::chrono::milliseconds;

// The steps become the child's arguments, and the child carries them out in order. The program
// path comes from a macro that the build has to define.
kxProcessRunner::cRequest FakeChild(const kxStringList& steps)
{
  kxProcessRunner::cRequest request;
  request.mProgram = KX_FAKE_CHILD;
  request.mArguments = steps;
  // A safety net: no test may hang the suite.
  request.mTimeout = milliseconds(20000);
  return request;
}

// Every run must have reaped its child, whatever the outcome.
class kxProcessRunnerTest : public testing::Test
{
protected:
  // waitpid for any child returns 0 while one is still running and a process id if one has ended
  // unreaped. Only -1 with ECHILD means that no child is left. This is also the check that the
  // tests with throwing callbacks rely on.
  void TearDown() override
  {
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "a child was left behind";
    EXPECT_EQ(errno, ECHILD);
  }
};

// The rows fill these fields by position, so a field that is moved or inserted shifts the values
// in the table.
struct cOutcomeCase
{
  const char* mName;
  kxStringList mSteps;
  // The default holds only if a row leaves the field out. An empty brace in a row gives zero
  // instead, and rows such as "Answer" still expect a normal exit, so zero must mean no time
  // limit.
  milliseconds mTimeout{20000};
  // Zero means that silence alone does not end the run: "TimeOut" hangs with zero here and is
  // ended by its overall limit.
  milliseconds mSilenceTimeout{0};
  bool mCollectStandardError = true;
  std::size_t mMaxOutputBytes = 64u * 1024u * 1024u;
  kxProcessRunner::cOutcome mOutcome;
  // Compared only for a child that exited; the rows with another outcome carry -1 as a filler.
  int mExitCode = -1;
  int mSignal = 0;
  kxString mStandardOutput;
  kxString mStandardError;
  bool mOutputTruncated = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the row
// type. Without it a failing row would be printed as raw bytes.
void PrintTo(const cOutcomeCase& row, std::ostream* stream)
{
  *stream << row.mName;
}

// Built from the plain fixture and the parameter interface, so that the rows also get the leftover
// child check in TearDown.
class kxProcessRunnerOutcomeTest : public kxProcessRunnerTest,
                                   public testing::WithParamInterface<cOutcomeCase>
{
};

TEST_P(kxProcessRunnerOutcomeTest, EndsAsExpected)
{
  const cOutcomeCase& row = GetParam();
  kxProcessRunner::cRequest request = FakeChild(row.mSteps);
  request.mTimeout = row.mTimeout;
  request.mSilenceTimeout = row.mSilenceTimeout;
  // Keeps "TermIgnoredThenKilled" short: a child that ignores the polite signal is killed after
  // about 300 ms.
  request.mTerminateGrace = milliseconds(300);
  request.mCollectStandardError = row.mCollectStandardError;
  request.mMaxOutputBytes = row.mMaxOutputBytes;

  const kxProcessRunner::cResult result = kxProcessRunner::Run(request);

  EXPECT_EQ(result.mOutcome, row.mOutcome) << result.mErrorText;
  if (row.mOutcome == kxProcessRunner::OutcomeExited)
    EXPECT_EQ(result.mExitCode, row.mExitCode);
  // Checked in each row. A child that the runner itself ended reports 0, even if a signal did it;
  // only the crash and abort rows expect a signal number.
  EXPECT_EQ(result.mSignal, row.mSignal);
  // For a capped stream only the lengths are compared, so a mismatch does not print a megabyte of
  // text.
  if (row.mOutputTruncated)
  {
    EXPECT_EQ(result.mStandardOutput.size(), row.mStandardOutput.size());
    EXPECT_EQ(result.mStandardError.size(), row.mStandardError.size());
  }
  else
  {
    EXPECT_EQ(result.mStandardOutput, row.mStandardOutput);
    EXPECT_EQ(result.mStandardError, row.mStandardError);
  }
  EXPECT_EQ(result.mOutputTruncated, row.mOutputTruncated);
  // The error text must be empty exactly when the run counts as a success.
  EXPECT_EQ(result.IsSuccess(), result.mErrorText.empty()) << result.mErrorText;
}

const std::size_t kMiB = 1024u * 1024u;

// "out" ends its text with a line feed and "raw" does not, hence "hello\ntail". The silence row
// must end after 400 ms without output, long before its 20000 ms limit. Closing the output does
// not count as the end of the child, so that row still times out. The cap holds for each stream by
// itself: a flood on standard error leaves "end\n" whole on standard output. A stream that is not
// collected is never marked as truncated, but the child must still be able to write it all and
// reach its last step.
INSTANTIATE_TEST_SUITE_P(
  Behaviours, kxProcessRunnerOutcomeTest,
  testing::Values(cOutcomeCase{"Answer",
                               {"out", "hello", "raw", "tail"},
                               {},
                               {},
                               true,
                               64 * kMiB,
                               kxProcessRunner::OutcomeExited,
                               0,
                               0,
                               "hello\ntail",
                               ""},
                  cOutcomeCase{"ErrorAndExitCode",
                               {"out", "partial", "err", "oops", "exit", "7"},
                               {},
                               {},
                               true,
                               64 * kMiB,
                               kxProcessRunner::OutcomeExited,
                               7,
                               0,
                               "partial\n",
                               "oops\n"},
                  cOutcomeCase{"StandardErrorDroppedUnlessAsked",
                               {"err", "oops"},
                               {},
                               {},
                               false,
                               64 * kMiB,
                               kxProcessRunner::OutcomeExited,
                               0,
                               0,
                               "",
                               ""},
                  cOutcomeCase{"Crash",
                               {"out", "before", "crash"},
                               {},
                               {},
                               true,
                               64 * kMiB,
                               kxProcessRunner::OutcomeKilledBySignal,
                               -1,
                               SIGSEGV,
                               "before\n",
                               ""},
                  cOutcomeCase{"Abort",
                               {"abort"},
                               {},
                               {},
                               true,
                               64 * kMiB,
                               kxProcessRunner::OutcomeKilledBySignal,
                               -1,
                               SIGABRT,
                               "",
                               ""},
                  // Long enough for a child started under a sanitizer on a
                  // busy machine to print its line before the time is up.
                  cOutcomeCase{"TimeOut",
                               {"out", "started", "hang"},
                               milliseconds(5000),
                               {},
                               true,
                               64 * kMiB,
                               kxProcessRunner::OutcomeTimedOut,
                               -1,
                               0,
                               "started\n",
                               ""},
                  cOutcomeCase{"SilenceTimeOut",
                               {"lines", "3", "50", "err", "noise", "hang"},
                               milliseconds(20000),
                               milliseconds(400),
                               true,
                               64 * kMiB,
                               kxProcessRunner::OutcomeTimedOut,
                               -1,
                               0,
                               "line 1\nline 2\nline 3\n",
                               "noise\n"},
                  cOutcomeCase{"SlowButNeverSilent",
                               {"lines", "8", "150"},
                               milliseconds(20000),
                               milliseconds(1000),
                               true,
                               64 * kMiB,
                               kxProcessRunner::OutcomeExited,
                               0,
                               0,
                               "line 1\nline 2\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8\n",
                               ""},
                  cOutcomeCase{"HangAfterClosingOutput",
                               {"out", "bye", "closeout", "hang"},
                               milliseconds(300),
                               {},
                               true,
                               64 * kMiB,
                               kxProcessRunner::OutcomeTimedOut,
                               -1,
                               0,
                               "bye\n",
                               ""},
                  cOutcomeCase{"TermIgnoredThenKilled",
                               {"ignoreterm", "hang"},
                               milliseconds(200),
                               {},
                               true,
                               64 * kMiB,
                               kxProcessRunner::OutcomeTimedOut,
                               -1,
                               0,
                               "",
                               ""},
                  cOutcomeCase{"StandardOutputFloodCapped",
                               {"flood", "40", "out", "end"},
                               {},
                               {},
                               true,
                               kMiB,
                               kxProcessRunner::OutcomeExited,
                               0,
                               0,
                               kxString(kMiB, 'x'),
                               "",
                               true},
                  cOutcomeCase{"StandardErrorFloodCapped",
                               {"errflood", "40", "out", "end"},
                               {},
                               {},
                               true,
                               kMiB,
                               kxProcessRunner::OutcomeExited,
                               0,
                               0,
                               "end\n",
                               kxString(kMiB, 'x'),
                               true},
                  cOutcomeCase{"StandardErrorFloodDrained",
                               {"errflood", "40", "out", "end"},
                               {},
                               {},
                               false,
                               kMiB,
                               kxProcessRunner::OutcomeExited,
                               0,
                               0,
                               "end\n",
                               ""}),
  kxTestRowName());

// A failed start comes back as an outcome with an error text; Run does not throw for it.
TEST_F(kxProcessRunnerTest, ReportsWhatCouldNotStart)
{
  const kxString folder = kxTestSandbox::MakeFolder("runner-not-started");
  struct cCase
  {
    const char* mName;
    kxString mProgram;
    kxString mWorkingFolder;
  };
  // The last row has a program that can run, so only the missing working folder can stop it.
  const cCase cases[] = {
    {"missing program", folder + "missing", ""},
    {"a folder", folder, ""},
    {"no program", "", ""},
    {"missing working folder", KX_FAKE_CHILD, folder + "missing/"},
  };
  for (const cCase& row : cases)
  {
    // The child would print "ran" if it started, so the empty output below shows that it did not
    // run.
    kxProcessRunner::cRequest request = FakeChild({"out", "ran"});
    request.mProgram = row.mProgram;
    request.mWorkingFolder = row.mWorkingFolder;
    const kxProcessRunner::cResult result = kxProcessRunner::Run(request);
    EXPECT_EQ(result.mOutcome, kxProcessRunner::OutcomeNotStarted) << row.mName;
    EXPECT_EQ(result.mStandardOutput, "") << row.mName;
    EXPECT_EQ(result.mErrorText.rfind("kxProcessRunner::Run: cannot start ", 0), 0u) << result.mErrorText;
  }
}

TEST_F(kxProcessRunnerTest, CancelFromAnotherThreadEndsTheChild)
{
  // The child ignores SIGTERM before it says "started", and the cancel is
  // only set once that line has arrived, so the run must escalate to SIGKILL
  // however slowly the child starts.
  kxProcessRunner::cRequest request = FakeChild({"ignoreterm", "out", "started", "hang"});
  request.mTerminateGrace = milliseconds(200);
  // The flag is shared, so the cancelling thread holds its own reference to it and does not depend
  // on the request.
  request.mCancel = std::make_shared<std::atomic<bool>>(false);
  std::promise<void> started;
  kxStringList lines;
  request.mOnOutputLine = [&](const kxString& line) {
    lines.push_back(line);
    // A promise may be fulfilled only once; a second set_value would throw out of the callback.
    if (lines.size() == 1)
      started.set_value();
  };
  std::thread canceller([flag = request.mCancel, startedFuture = started.get_future()] {
    // The wait is bounded so that the join below cannot block for good. If the line never comes,
    // the run ends by its own 20 second limit first, and the outcome check then fails.
    if (startedFuture.wait_for(std::chrono::seconds(30)) == std::future_status::ready)
      flag->store(true);
  });
  const kxProcessRunner::cResult result = kxProcessRunner::Run(request);
  // Must come before the end of the scope, because destroying a thread that can still be joined
  // terminates the program.
  canceller.join();
  EXPECT_EQ(result.mOutcome, kxProcessRunner::OutcomeCancelled);
  EXPECT_EQ(lines, kxStringList({"started"}));
  EXPECT_FALSE(result.mErrorText.empty());
}

// A silent child can be cancelled from the caller's own thread: the poll
// callback runs while nothing arrives, and a throw from it ends the child.
TEST_F(kxProcessRunnerTest, ThePollCallbackRunsWhileTheChildIsSilent)
{
  kxProcessRunner::cRequest request = FakeChild({"hang"});
  request.mTerminateGrace = milliseconds(200);
  request.mCancel = std::make_shared<std::atomic<bool>>(false);
  int polls = 0;
  // The fifth call sets the flag, and the count must still be 5 afterwards: once cancelled, the
  // run must not poll again.
  request.mOnPoll = [&] {
    if (++polls == 5)
      request.mCancel->store(true);
  };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(kxProcessRunner::Run(request).mOutcome, kxProcessRunner::OutcomeCancelled);
  // Well below the 20 second limit set by FakeChild, so only the cancel can have ended the run
  // this soon.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(polls, 5);

  // The request is used again. With the flag still set, the second run could end as cancelled
  // before its callback gets to throw.
  request.mCancel->store(false);
  request.mOnPoll = [] { throw std::runtime_error("stop"); };
  EXPECT_THROW(kxProcessRunner::Run(request), std::runtime_error);
}

TEST_F(kxProcessRunnerTest, EndingTheChildEndsItsGrandchildren)
{
  // The grandchild would keep the pipes open for ten seconds.
  kxProcessRunner::cRequest request;
  request.mProgram = "/bin/sh";
  // The shell waits for a background sleep that has inherited its output pipes. Ending the shell
  // alone would leave the sleep running with the pipes open.
  request.mArguments = {"-c", "sleep 10 & wait"};
  request.mTimeout = milliseconds(200);
  request.mTerminateGrace = milliseconds(200);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(kxProcessRunner::Run(request).mOutcome, kxProcessRunner::OutcomeTimedOut);
  // Limit and grace add up to 400 ms. Five seconds leaves room for a slow machine and is still
  // clearly less than the ten seconds of the sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(kxProcessRunnerTest, GrandchildHoldingTheOutputDoesNotHoldTheRun)
{
  kxProcessRunner::cRequest request;
  request.mProgram = "/bin/sh";
  // Here the shell exits at once while the sleep keeps the output open for five seconds. The run
  // must therefore end with the child and not wait for the end of the output.
  request.mArguments = {"-c", "sleep 5 & echo done"};
  const auto start = std::chrono::steady_clock::now();
  const kxProcessRunner::cResult result = kxProcessRunner::Run(request);
  // Three seconds lies below the five of the sleep, so waiting for the pipe to close would fail
  // here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(result.IsSuccess()) << result.mErrorText;
  // What the child wrote before it exited must still be collected, although the pipe has not been
  // closed.
  EXPECT_EQ(result.mStandardOutput, "done\n");
}

TEST_F(kxProcessRunnerTest, HandsOverLinesInOrder)
{
  // "raw" writes 300 letters without a line feed, so "next" belongs to the same line and is lost
  // when that line is cut to 100 bytes. The text on standard error must not reach the line
  // callback.
  kxProcessRunner::cRequest request =
    FakeChild({"lines", "3", "20", "err", "elsewhere", "raw", kxString(300, 'y'), "out", "next", "out",
               "after", "raw", "last"});
  // Applies to a single line here: the lines handed over come to more than 100 bytes together, yet
  // "after" and "last" still arrive.
  request.mMaxOutputBytes = 100;
  kxStringList lines;
  request.mOnOutputLine = [&](const kxString& line) { lines.push_back(line); };
  const kxProcessRunner::cResult result = kxProcessRunner::Run(request);
  EXPECT_TRUE(result.IsSuccess()) << result.mErrorText;
  // A line beyond the cap is cut; the last one needs no line feed.
  EXPECT_EQ(lines, (kxStringList{"line 1", "line 2", "line 3", kxString(100, 'y'), "after", "last"}));
  EXPECT_TRUE(result.mOutputTruncated);
  // With a line callback set, the output goes to the callback and is not collected in the result
  // as well.
  EXPECT_EQ(result.mStandardOutput, "");
}

TEST_F(kxProcessRunnerTest, ThrowingLineCallbackStillReapsTheChild)
{
  // The child hangs after its line, so it is still alive when the callback throws. Run has to end
  // and reap it before the exception leaves.
  kxProcessRunner::cRequest request = FakeChild({"out", "one", "hang"});
  request.mOnOutputLine = [](const kxString&) { throw std::runtime_error("stop"); };
  EXPECT_THROW(kxProcessRunner::Run(request), std::runtime_error);
}

TEST_F(kxProcessRunnerTest, ReportsTheChildsProcessIdBeforeItsOutput)
{
  // The "pid" step prints the child's own process id, which lets the test compare it with the id
  // given to the start callback.
  kxProcessRunner::cRequest request = FakeChild({"pid", "out", "after"});
  kxStringList events;
  request.mOnStarted = [&](pid_t child) { events.push_back("started " + std::to_string(child)); };
  request.mOnOutputLine = [&](const kxString& line) { events.push_back(line); };
  ASSERT_TRUE(kxProcessRunner::Run(request).IsSuccess());
  // An assertion, because the entries are read by index below.
  ASSERT_EQ(events.size(), 3u);
  // The start callback must come first and name the same process that wrote the line.
  EXPECT_EQ(events[0], "started " + events[1]);
  EXPECT_EQ(events[2], "after");

  // The callbacks stay set on the reused request, so the empty list shows that a failed start
  // calls neither of them.
  request.mProgram = "/no-such-folder/no-such-program";
  events.clear();
  EXPECT_EQ(kxProcessRunner::Run(request).mOutcome, kxProcessRunner::OutcomeNotStarted);
  EXPECT_TRUE(events.empty());
}

TEST_F(kxProcessRunnerTest, ThrowingStartCallbackStillReapsTheChild)
{
  // A child that hangs would outlive the test if Run let the exception through without ending it.
  kxProcessRunner::cRequest request = FakeChild({"hang"});
  request.mOnStarted = [](pid_t) { throw std::runtime_error("stop"); };
  EXPECT_THROW(kxProcessRunner::Run(request), std::runtime_error);
}

TEST_F(kxProcessRunnerTest, ArgumentsArriveByteForByte)
{
  // Quotes, blanks, "$HOME", "*" and "; ls" would change if a shell came between. The empty
  // argument must not be dropped, and the bytes that are not valid UTF-8 must pass unaltered.
  const kxStringList arguments = {"plain", "two words", "\"quoted\"",   "it's",
                                  "",      "tab\there", "line\nfeed",   "$HOME",
                                  "*",     "; ls",      "\xff\xfe\x80", "-c"};
  kxString expected;
  // Each argument is expected back with a line feed, so the empty one shows up as an empty line.
  for (const kxString& argument : arguments)
    expected += argument + "\n";
  // "echoargs" goes first and takes all that follows, so "-c" and the others are not read as
  // steps.
  kxStringList steps = {"echoargs"};
  steps.insert(steps.end(), arguments.begin(), arguments.end());
  const kxProcessRunner::cResult result = kxProcessRunner::Run(FakeChild(steps));
  EXPECT_TRUE(result.IsSuccess()) << result.mErrorText;
  EXPECT_EQ(result.mStandardOutput, expected);
}

TEST_F(kxProcessRunnerTest, SetsEnvironmentAndWorkingFolder)
{
  const kxString folder = kxTestSandbox::MakeFolder("runner-work");
  // The three variables cover an added one, one that replaces an inherited value, and one that is
  // inherited unchanged.
  kxProcessRunner::cRequest request =
    FakeChild({"env", "KX_ADDED", "env", "HOME", "env", "TMPDIR", "pwd"});
  // The value itself contains an equals sign, so the name must end at the first one.
  request.mEnvironment = {{"KX_ADDED", "a value=with equals"}, {"HOME", "/elsewhere"}};
  request.mWorkingFolder = folder;
  const kxProcessRunner::cResult result = kxProcessRunner::Run(request);
  EXPECT_TRUE(result.IsSuccess()) << result.mErrorText;
  kxString expectedFolder = folder;
  // The child reports its folder without a trailing slash, so one is removed here; the size check
  // keeps a bare "/" intact.
  if (expectedFolder.size() > 1 && expectedFolder.back() == '/')
    expectedFolder.pop_back();
  // TMPDIR must be set for the test process, since a string cannot be built from the null that
  // getenv returns otherwise.
  EXPECT_EQ(result.mStandardOutput, "a value=with equals\n/elsewhere\n" +
                                      kxString(std::getenv("TMPDIR")) + "\n" + expectedFolder + "\n");
  // The added variable must reach the child alone and leave the environment of the calling process
  // unchanged.
  EXPECT_EQ(std::getenv("KX_ADDED"), nullptr);
}

TEST_F(kxProcessRunnerTest, ManyThreadsRunAtOnce)
{
  constexpr int kThreads = 8;
  // Sized up front, so each thread writes to its own element and the vector never reallocates; no
  // lock is needed.
  std::vector<kxProcessRunner::cResult> results(kThreads);
  std::vector<std::thread> threads;
  // The index is captured by value, because the loop changes it while the threads are running.
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([i, &results] {
      results[i] =
        kxProcessRunner::Run(FakeChild({"lines", "20", "1", "echoargs", "thread " + std::to_string(i)}));
    });
  // All threads must be joined before the results are read below.
  for (std::thread& thread : threads)
    thread.join();
  kxString lines;
  for (int line = 1; line <= 20; ++line)
    lines += "line " + std::to_string(line) + "\n";
  for (int i = 0; i < kThreads; ++i)
  {
    EXPECT_TRUE(results[i].IsSuccess()) << results[i].mErrorText;
    // Each result must hold its own twenty lines and its own thread number, so output that strayed
    // between parallel runs would show.
    EXPECT_EQ(results[i].mStandardOutput, lines + "thread " + std::to_string(i) + "\n");
  }
}
} // namespace
