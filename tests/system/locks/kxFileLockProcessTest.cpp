// Lock files between two real processes: this one and kxLockHelper.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kxException.h"
#include "kxFileLockHandle.h"
#include "kxLockTargetTest.h"
#include "kxLockTestSupport.h"

extern char** environ;

namespace fs = std::filesystem;

namespace
{
// kxLockHelper with pipes on its standard input and output.
class cHelper
{
public:
  explicit cHelper(const std::vector<std::string>& arguments)
  {
    int input[2];
    int output[2];
    // Close-on-exec keeps the parent's pipe ends out of the helper; the copies that dup2 makes on
    // 0 and 1 lose the flag and stay open. If the helper inherited the write end of its own input,
    // closing it here would never show there as end of input.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
      throw kxException("kxTest", "no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    std::vector<std::string> words = {KX_LOCK_HELPER};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers refer into the strings of words, which must stay unchanged until the spawn call
    // has returned.
    for (auto& word : words)
      argv.push_back(word.data());
    argv.push_back(nullptr);
    int failed = posix_spawn(&mId, KX_LOCK_HELPER, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the helper's ends. While it held the write end of the output, ReadLine
    // would never see that output end.
    close(input[0]);
    close(output[1]);
    mInput = input[1];
    mOutput = output[0];
    if (failed != 0)
      throw kxException("kxTest", "cannot start " KX_LOCK_HELPER);
  }

  ~cHelper()
  {
    CloseInput();
    // Wait resets the id to 0, so a helper already reaped is not signalled; kill with id 0 would
    // hit this process's own group.
    if (mId > 0)
      Kill();
    close(mOutput);
  }

  cHelper(const cHelper&) = delete;
  cHelper& operator=(const cHelper&) = delete;

  pid_t GetId() const { return mId; }

  // One line without its end; "" at the end of the output or when the helper
  // keeps silent for 30 s.
  std::string ReadLine()
  {
    std::string line;
    char c = 0;
    pollfd ready{mOutput, POLLIN, 0};
    // Reads byte by byte so that nothing after the newline is consumed and lost to the next call.
    while (poll(&ready, 1, 30000) == 1 && read(mOutput, &c, 1) == 1 && c != '\n')
      line += c;
    return line;
  }

  void WriteLine(const std::string& line)
  {
    std::string text = line + "\n";
    ASSERT_EQ(write(mInput, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // Lets a holding helper go.
  void CloseInput()
  {
    if (mInput >= 0)
      close(mInput);
    // Makes a second call harmless: tests close the input themselves and the destructor does it
    // again.
    mInput = -1;
  }

  int Wait()
  {
    int status = 0;
    waitpid(mId, &status, 0);
    mId = 0;
    // A helper ended by a signal has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Dies without any clean-up, as a crashed process does.
  void Kill()
  {
    kill(mId, SIGKILL);
    // Reaping it here means the process is really gone when Kill returns.
    Wait();
  }

private:
  pid_t mId = 0;
  int mInput = -1;
  int mOutput = -1;
};

class kxFileLockProcessTest : public kxLockTargetTest
{
protected:
  std::unique_ptr<cHelper> Hold(int32_t mode)
  {
    // Returns as soon as the helper is started. Callers read its first line, "acquired" or
    // "refused ...", before they rely on the state of the lock.
    return std::make_unique<cHelper>(std::vector<std::string>{"hold", mTarget, std::to_string(mode)});
  }

  std::set<std::string> ReadEntries() const { return NamesIn(Companion(".rlock_")); }

  static std::string EntryOf(pid_t process) { return "process-" + std::to_string(process); }
};
} // namespace

TEST_F(kxFileLockProcessTest, ReadersInTwoProcessesShareTheReadLockAndBlockWriters)
{
  auto mine = std::make_unique<kxFileLockHandle>(mTarget, kRead);
  auto reader = Hold(kRead);
  ASSERT_EQ(reader->ReadLine(), "acquired");
  EXPECT_EQ(ReadEntries(), (std::set<std::string>{EntryOf(getpid()), EntryOf(reader->GetId())}));

  auto writer = Hold(kWrite);
  EXPECT_EQ(writer->ReadLine(), "refused " + Refused("write_lock", ".wlock_"));
  EXPECT_EQ(writer->Wait(), 1);

  mine.reset();
  EXPECT_EQ(ReadEntries(), std::set<std::string>{EntryOf(reader->GetId())});
  // Giving up this process's share is not enough: the helper's entry alone still blocks a writer.
  EXPECT_EQ(RefusalOf(kWrite), Refused("write_lock", ".wlock_"));

  reader->CloseInput();
  EXPECT_EQ(reader->ReadLine(), "released");
  EXPECT_EQ(reader->Wait(), 0);
  EXPECT_TRUE(fs::is_empty(mFolder));
  EXPECT_EQ(RefusalOf(kWrite), "");
}

TEST_F(kxFileLockProcessTest, AWriterInEitherProcessRefusesAReaderInTheOther)
{
  auto writer = Hold(kWrite);
  ASSERT_EQ(writer->ReadLine(), "acquired");
  EXPECT_EQ(RefusalOf(kRead), Refused("read_lock", ".rlock_"));
  writer->CloseInput();
  // Waiting for this line ensures the folder is gone before this process asks for the same lock.
  EXPECT_EQ(writer->ReadLine(), "released");

  kxFileLockHandle mine(mTarget, kWrite);
  auto reader = Hold(kRead);
  EXPECT_EQ(reader->ReadLine(), "refused " + Refused("read_lock", ".rlock_"));
  EXPECT_EQ(reader->Wait(), 1);
}

TEST_F(kxFileLockProcessTest, TheLockOfAKilledProcessHoldsUntilItIsStale)
{
  auto writer = Hold(kWrite);
  ASSERT_EQ(writer->ReadLine(), "acquired");
  writer->Kill();
  // A killed process leaves its folder behind, and a fresh folder blocks whether or not its owner
  // still runs. Only age frees it, here 301 s against the limit of 300 s.
  EXPECT_EQ(RefusalOf(kWrite), Refused("write_lock", ".wlock_"));
  ASSERT_TRUE(kxAgePath(mFolder + ".wlock_data.txt", 301000));
  EXPECT_EQ(RefusalOf(kWrite), "");
  EXPECT_TRUE(fs::is_empty(mFolder));
}

TEST_F(kxFileLockProcessTest, TwoProcessesContendingForTheWriteLockNeverHoldItTogether)
{
  const int rounds = 300;
  const std::string marker = mFolder + "inside";
  cHelper other({"contend", mTarget, marker, std::to_string(rounds)});
  // The ready and go lines start both sides at nearly the same time; otherwise one could finish
  // its rounds while the other was still starting up.
  ASSERT_EQ(other.ReadLine(), "ready");
  other.WriteLine("go");
  kxContentionResult mine = kxContendForWriteLock(mTarget, marker, rounds);

  // If the helper finishes first, its report waits in the pipe until this process has done its own
  // rounds.
  std::istringstream report(other.ReadLine());
  kxContentionResult theirs;
  ASSERT_TRUE(report >> theirs.mAcquired >> theirs.mOverlaps);
  EXPECT_EQ(other.Wait(), 0);
  EXPECT_EQ(mine.mOverlaps, 0);
  EXPECT_EQ(theirs.mOverlaps, 0);
  // Both held the lock, and both were refused it at times.
  EXPECT_GT(mine.mAcquired, 0);
  EXPECT_GT(theirs.mAcquired, 0);
  // With 300 rounds each, 600 acquisitions would mean that nobody was ever refused and the two had
  // not really contended.
  EXPECT_LT(mine.mAcquired + theirs.mAcquired, 2 * rounds);
  EXPECT_TRUE(fs::is_empty(mFolder));
}
