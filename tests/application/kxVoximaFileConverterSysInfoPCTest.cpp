/*
 * Checks the system information class against the machine it runs on and against files,
 * environment values and child processes the tests set up themselves. Facts with a fixed answer
 * come from small files written into a sandbox folder; memory, processor count and process ids are
 * compared with what the kernel reports. The process tests rest on a helper that keeps a child
 * alive exactly as long as its input pipe is open, so a test decides when a process id stops being
 * in use. The unique-name tests join both halves: names carry the id of the process that made
 * them, and that id later tells whether their maker has ended.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kxScopedEnvironmentVariable.h"
#include "kxTestSandbox.h"
#include "kxVoximaFileConverterSysInfoPC.h"

extern char** environ;

namespace fs = std::filesystem;

namespace
{
// Replaces what the file held before, so successive cases can reuse one name. Returns the path so
// that the call can stand where a path is wanted.
kxString WriteFile(const kxString& path, const kxString& text)
{
  // The stream is a temporary: it is flushed and closed at the end of this statement, before a
  // reader opens the path.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

kxString KernelRelease()
{
  // Zeroed first, so a failing uname gives an empty release instead of stray bytes.
  struct utsname system = {};
  uname(&system);
  return system.release;
}

bool Contains(const std::vector<uint32_t>& ids, pid_t id)
{
  return std::find(ids.begin(), ids.end(), static_cast<uint32_t>(id)) != ids.end();
}

// A child that runs until its standard input closes: a copy of this process,
// or `program` when given.
class cChild
{
public:
  explicit cChild(const kxString& program = kxString())
  {
    // Other children must not hold this child's input open.
    int input[2];
    // Close-on-exec keeps both ends out of spawned programs; the copy that dup2 puts on descriptor
    // 0 does not inherit the flag and survives the exec.
    EXPECT_EQ(pipe2(input, O_CLOEXEC), 0);
    if (program.empty())
    {
      mPid = fork();
      if (mPid == 0)
      {
        dup2(input[0], 0);
        // A forked copy never calls exec, so close-on-exec does not help it. It would keep its own
        // write end, and those of earlier children, and the read below would never see the end of
        // input.
        close_range(3, ~0U, 0);
        char byte;
        while (read(0, &byte, 1) > 0)
        {
        }
        // Leaves without running the exit handlers or flushing the stream buffers copied from the
        // test process.
        _exit(0);
      }
    }
    else
    {
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, input[0], 0);
      posix_spawn_file_actions_addclose(&actions, input[1]);
      char* arguments[] = {const_cast<char*>(program.c_str()), nullptr};
      EXPECT_EQ(posix_spawn(&mPid, program.c_str(), &actions, nullptr, arguments, environ), 0);
      posix_spawn_file_actions_destroy(&actions);
    }
    // The parent keeps only the write end; closing that one is what ends the child.
    close(input[0]);
    mInput = input[1];
  }
  ~cChild() { End(); }

  pid_t GetPid() const { return mPid; }
  // Can be called repeatedly: the first call ends the child, later ones, the destructor's
  // included, return at once. The id stays readable through GetPid afterwards.
  void End()
  {
    if (mInput < 0)
      return;
    // Must come before the wait, since the child runs until its input closes and waitpid would
    // otherwise block forever.
    close(mInput);
    mInput = -1;
    // Reaps the child. Without this it would remain as a zombie and its id would still be listed
    // under /proc.
    waitpid(mPid, nullptr, 0);
  }

private:
  pid_t mPid = -1;
  int mInput = -1;
};

// The id of a process that has ended.
pid_t EndedProcessId()
{
  cChild child;
  child.End();
  return child.GetPid();
}
} // namespace

TEST(kxVoximaFileConverterSysInfoPC, DistributionAndProcessorComeFromTheirFiles)
{
  struct Case
  {
    const char* name;
    kxString osRelease;
    kxString cpuInfo;
    kxString system, version, processor;
    uint32_t megahertz;
  };
  // The two spaces belong to the expected text: version 12 gives "12  (release)", and a missing
  // version leaves a string that starts with them.
  const kxString kernel = "  (" + KernelRelease() + ")";
  // The first processor block counts, and speeds round to the nearest megahertz: 2096.014 gives
  // 2096 and 2199.5 gives 2200. Of two NAME lines the later wins, while PRETTY_NAME and commented
  // lines do not count as NAME.
  const std::vector<Case> cases = {
    {"plain",
     "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
     "VERSION=\"12 (bookworm)\"\n",
     "processor\t: 0\nmodel name\t: AMD EPYC 7B13\ncpu MHz\t\t: 2096.014\n\n"
     "processor\t: 1\nmodel name\t: Other\ncpu MHz\t\t: 3000.000\n",
     "Debian GNU/Linux", "12" + kernel, "AMD EPYC 7B13", 2096},
    {"quoting and comments",
     "# NAME=\"Commented\"\n\n  NAME='Single \"quoted\"'  \nVERSION_ID=\"24.04\"\nNAME=\"A \\\"B\\\" "
     "\\\\ \\$C\"\n",
     "model name : Intel(R) Xeon(R) CPU @ 2.20GHz\ncpu MHz : 2199.5\n", "A \"B\" \\ $C", "24.04" + kernel,
     "Intel(R) Xeon(R) CPU @ 2.20GHz", 2200},
    {"unquoted, no version", "NAME=Arch\n", "processor : 0\nBogoMIPS : 50.00\n", "Arch", kernel,
     "Unknown", 0},
    {"no files", "", "", "Linux", kernel, "Unknown", 0},
  };
  const kxString folder = kxTestSandbox::MakeFolder("facts");
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    // An empty osRelease marks the case without files; both paths then name a file that is never
    // written.
    const bool present = !c.osRelease.empty();
    const kxString osRelease = present ? WriteFile(folder + "os-release", c.osRelease) : folder + "none";
    const kxString cpuInfo = present ? WriteFile(folder + "cpuinfo", c.cpuInfo) : folder + "none";
    // The first path in the list never exists, so each case also shows that the search moves on to
    // the second.
    const kxVoximaFileConverterSysInfoPC info({folder + "missing", osRelease}, cpuInfo);
    EXPECT_EQ(info.GetOperatingSystemName(), c.system);
    EXPECT_EQ(info.GetOperatingSystemVersion(), c.version);
    EXPECT_EQ(info.GetOperatingSystemServicePack(), "");
    EXPECT_EQ(info.GetProcessorType(), c.processor);
    EXPECT_EQ(info.GetProcessorSpeed(), c.megahertz);
  }
}

TEST(kxVoximaFileConverterSysInfoPC, MemoryAndProcessorsAreTheMachines)
{
  const kxVoximaFileConverterSysInfoPC info;
  std::ifstream memoryInfo("/proc/meminfo");
  kxString key;
  uint64_t totalKilobytes = 0;
  memoryInfo >> key >> totalKilobytes;
  ASSERT_EQ(key, "MemTotal:");
  // The kernel gives kilobytes and the class megabytes: 2097152 >> 10 is 2048.
  EXPECT_EQ(info.GetTotalPhysicalMemory(), totalKilobytes >> 10);
  EXPECT_GT(info.GetAvailablePhysicalMemory(), 0u);
  EXPECT_LE(info.GetAvailablePhysicalMemory(), info.GetTotalPhysicalMemory());
  EXPECT_GE(info.GetAvailableVirtualMemory(), 0u);
  EXPECT_EQ(info.GetNumberOfProcessors(), static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
#if defined(__x86_64__)
  // SSE2 is part of the x86-64 baseline, so this holds on every such machine.
  EXPECT_TRUE(info.HasSSE2());
#endif
}

TEST(kxVoximaFileConverterSysInfoPC, TemporaryFolderEndsWithOneSeparator)
{
  struct Case
  {
    const char* value;
    kxString expected;
  };
  const std::vector<Case> cases = {{nullptr, "/tmp/"},
                                   {"", "/tmp/"},
                                   {"/sandbox/tmp", "/sandbox/tmp/"},
                                   {"/sandbox/tmp/", "/sandbox/tmp/"}};
  // Made before TMPDIR is changed, so the path must follow the environment at the time of the
  // call.
  const kxVoximaFileConverterSysInfoPC info;
  for (const Case& c : cases)
  {
    kxScopedEnvironmentVariable variable("TMPDIR", c.value);
    EXPECT_EQ(info.GetTempPath(), c.expected) << (c.value ? c.value : "(unset)");
  }
}

TEST(kxVoximaFileConverterSysInfoPC, FreeDiskSpaceOfAFolderAndOfNoFolder)
{
  const kxVoximaFileConverterSysInfoPC info;
  EXPECT_GT(info.GetFreeDiskSpace(kxTestSandbox::GetRoot()), 0u);
  EXPECT_EQ(info.GetFreeDiskSpace(kxTestSandbox::GetRoot() + "no/such/folder"), 0u);
}

TEST(kxVoximaFileConverterSysInfoPC, ListsTheRunningProcessesOfThisProgramByExecutableName)
{
  const kxVoximaFileConverterSysInfoPC info;
  EXPECT_EQ(info.GetProcessId(), static_cast<uint32_t>(getpid()));
  EXPECT_EQ(info.GetProcessName(), "kxapplication_tests");

  // A copy of another program under this program's name, removed while it
  // runs, counts; the same program under its own name does not.
  const kxString renamed = kxTestSandbox::MakeFolder("programs") + "kxapplication_tests";
  fs::copy_file("/bin/cat", renamed);
  cChild copy;
  cChild sameName(renamed);
  // cat reads its input until it closes, which is all cChild asks of a program.
  cChild otherName("/bin/cat");
  // Only after the spawn, which needs the path. The running process keeps the file's contents, but
  // its /proc exe link now reads with " (deleted)" at the end.
  fs::remove(renamed);

  const std::vector<uint32_t> running = info.GetRunningProcessIds();
  EXPECT_TRUE(std::is_sorted(running.begin(), running.end()));
  EXPECT_TRUE(Contains(running, getpid()));
  EXPECT_TRUE(Contains(running, copy.GetPid()));
  EXPECT_TRUE(Contains(running, sameName.GetPid()));
  EXPECT_FALSE(Contains(running, otherName.GetPid()));

  copy.End();
  sameName.End();
  const std::vector<uint32_t> afterwards = info.GetRunningProcessIds();
  EXPECT_TRUE(Contains(afterwards, getpid()));
  EXPECT_FALSE(Contains(afterwards, copy.GetPid()));
  EXPECT_FALSE(Contains(afterwards, sameName.GetPid()));
}

TEST(kxVoximaFileConverterSysInfoPC, UniqueNamesAlwaysCarryBothSeparatorsAndTheDot)
{
  const kxVoximaFileConverterSysInfoPC info;
  const kxString id = std::to_string(getpid());
  struct Case
  {
    kxString prefix, extension, head, tail;
  };
  // Empty parts drop no punctuation: no prefix still leaves the leading "-", no extension the
  // final ".".
  const std::vector<Case> cases = {
    {"ImageDescriptors", "txt", "/t/ImageDescriptors-" + id + "-", ".txt"},
    {"", "txt", "/t/-" + id + "-", ".txt"},
    {"P", "", "/t/P-" + id + "-", "."},
  };
  for (const Case& c : cases)
  {
    // The counter is the base's: the name between the two calls takes the
    // next value, so the two kinds of name never meet.
    const kxString made = info.MakeUniqueFileName("/t/", c.prefix, c.extension);
    // Cuts by length alone: with id 123, "/t/P-123-7." has 11 characters, less 9 for the head and
    // 1 for the tail, leaving "7". The comparison after it proves that head and tail really match.
    const kxString counter = made.substr(c.head.size(), made.size() - c.head.size() - c.tail.size());
    EXPECT_EQ(made, c.head + counter + c.tail);
    EXPECT_EQ(info.GetUniqueFileName("/t/", "P", "txt"),
              "/t/P-" + id + "-" + std::to_string(std::stoull(counter) + 1) + ".txt");
  }
}

TEST(kxVoximaFileConverterSysInfoPC, RecognisesUniqueNamesOfEndedProcesses)
{
  kxVoximaFileConverterSysInfoPC info;
  const kxString own = std::to_string(getpid());
  const kxString ended = std::to_string(EndedProcessId());
  // Reading the id behind the first "-" would yield 000064 here instead of the process id.
  const kxString usageStem = "VoximaFileConverterUsageData-000064";
  struct Case
  {
    kxString name, prefix, suffix;
    bool ended;
  };
  // False covers both a maker still running and a name that does not fit the pattern. For the last
  // two, prefix, suffix and 4 make 1 + 4 + 4 = 9: "P-1-33.tmp" has 10 characters and passes,
  // "P-1-3.tmp" has 9 and does not.
  const std::vector<Case> cases = {
    {info.MakeUniqueFileName("", "ImageDescriptors", "txt"), "ImageDescriptors", "txt", false},
    {"ImageDescriptors-" + ended + "-7.txt", "ImageDescriptors", "txt", true},
    {"-" + own + "-0.txt", "", "txt", false},
    {"-" + ended + "-0.txt", "", "txt", true},
    // A prefix that holds "-" and digits: the id is the field behind it.
    {usageStem + "-" + own + "-0.log", usageStem, "log", false},
    {usageStem + "-" + ended + "-0.log", usageStem, "log", true},
    {"P--0.txt", "P", "txt", false},
    {"P-x" + ended + "-0.txt", "P", "txt", false},
    {"P" + ended + "-0.txt", "P", "txt", false},
    {"Q-" + ended + "-0.txt", "P", "txt", false},
    {"P-" + ended + "-0.log", "P", "txt", false},
    {"P-9.txt", "P", "txt", false},
    // One character longer than prefix + suffix + 4 is long enough; the
    // first process is never one of this program.
    {"P-1-33.tmp", "P", ".tmp", true},
    {"P-1-3.tmp", "P", ".tmp", false},
  };
  kxSysInfo& base = info;
  for (const Case& c : cases)
  {
    EXPECT_EQ(info.IsFileOfEndedProcess(c.name, c.prefix, c.suffix), c.ended) << c.name;
    EXPECT_EQ(base.IsFileOfEndedProcess(c.name, c.prefix, c.suffix), c.ended) << c.name;
  }
}

TEST(kxVoximaFileConverterSysInfoPC, EveryTestForAnEndedProcessListsTheProcessesAfresh)
{
  kxVoximaFileConverterSysInfoPC info;
  // A forked copy runs this program's executable, so its id counts as a live maker of files.
  cChild child;
  const kxString name = "P-" + std::to_string(child.GetPid()) + "-0.txt";
  // Through the base class too: one object gives one answer.
  kxSysInfo& base = info;
  EXPECT_FALSE(base.IsFileOfEndedProcess(name, "P", "txt"));
  // Once this returns the id is gone from the process table; a list kept from the first call would
  // still hold it and make the next answer false.
  child.End();
  EXPECT_TRUE(base.IsFileOfEndedProcess(name, "P", "txt"));
  EXPECT_TRUE(info.IsFileOfEndedProcess(name, "P", "txt"));
}
