// The memory limits of the process read from trees of /proc and /sys files
// as a system with memory cgroups of version 2 or 1 shows them.

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "kxMemoryLimits.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"

namespace
{
const uint64_t kMiB = 1ull << 20;

// Each row is written out as a tree of files below a sandbox folder, and the whole expected list,
// order included, is compared with what the reader reports for that tree.
struct cTreeRow
{
  const char* mName;
  // Path below the root to contents.
  std::map<std::string, std::string> mFiles;
  // The memory limits expected, in their order: bytes left and name.
  std::vector<std::pair<uint64_t, std::string>> mLimits;
};

// GoogleTest prints a row through this operator when a test fails; without it the message would
// show the struct's raw bytes.
std::ostream& operator<<(std::ostream& stream, const cTreeRow& row)
{
  return stream << row.mName;
}

// The three values differ on purpose of the test: only MemAvailable gives the expected 8388608 kB
// / 1024 = 8192 MiB, so a reader that took MemTotal or MemFree would fail.
const std::string kMemInfo =
  "MemTotal:       16384000 kB\nMemFree:          100000 kB\nMemAvailable:    8388608 kB\n";
// The system's own entry has an empty name, and a row expects it just when its tree holds
// proc/meminfo. It must stay above kTreeRows, whose initialisers copy it.
const std::pair<uint64_t, std::string> kSystem = {8192 * kMiB, ""};

// What is left is the limit less the use, where inactive file cache does not count as use. In
// version2_job that is 3072 - (1024 - 256) = 2304 MiB, and in version1 4096 - (3072 - 1024) = 2048
// MiB. A limit of "max" or a level without files adds no entry, and use above the limit gives 0
// rather than a wrapped difference.
const cTreeRow kTreeRows[] = {
  {"version2_job",
   {{"proc/meminfo", kMemInfo},
    {"proc/self/cgroup", "0::/batch/job\n"},
    {"sys/fs/cgroup/batch/job/memory.max", "3221225472\n"},
    {"sys/fs/cgroup/batch/job/memory.current", "1073741824\n"},
    // The inactive file cache is dropped first; the other counters are use.
    {"sys/fs/cgroup/batch/job/memory.stat", "anon 500\nactive_file 1000\ninactive_file 268435456\n"},
    {"sys/fs/cgroup/batch/memory.max", "max\n"}},
   {kSystem, {2304 * kMiB, "the limit of memory cgroup /batch/job"}}},
  {"version2_tighter_above",
   {{"proc/meminfo", kMemInfo},
    {"proc/self/cgroup", "0::/user.slice/session.scope\n"},
    {"sys/fs/cgroup/user.slice/session.scope/memory.max", "4294967296\n"},
    {"sys/fs/cgroup/user.slice/session.scope/memory.current", "104857600\n"},
    {"sys/fs/cgroup/user.slice/memory.max", "2147483648\n"},
    {"sys/fs/cgroup/user.slice/memory.current", "1610612736\n"}},
   {kSystem,
    {3996 * kMiB, "the limit of memory cgroup /user.slice/session.scope"},
    {512 * kMiB, "the limit of memory cgroup /user.slice"}}},
  // A container's own cgroup is the root of what it sees.
  {"version2_container",
   {{"proc/meminfo", kMemInfo},
    {"proc/self/cgroup", "0::/\n"},
    {"sys/fs/cgroup/memory.max", "1073741824\n"},
    {"sys/fs/cgroup/memory.current", "104857600\n"}},
   {kSystem, {924 * kMiB, "the limit of memory cgroup /"}}},
  {"version2_unlimited",
   {{"proc/meminfo", kMemInfo},
    {"proc/self/cgroup", "0::/a/b\n"},
    {"sys/fs/cgroup/a/b/memory.max", "max\n"},
    {"sys/fs/cgroup/a/memory.max", "max\n"}},
   {kSystem}},
  {"version2_used_beyond_the_limit",
   {{"proc/self/cgroup", "0::/job\n"},
    {"sys/fs/cgroup/job/memory.max", "1048576\n"},
    {"sys/fs/cgroup/job/memory.current", "2097152\n"}},
   {{0, "the limit of memory cgroup /job"}}},
  // Version 1 beside the other controllers; inactive_file counts the
  // cgroup alone, total_inactive_file its descendants too, as usage does.
  {"version1",
   {{"proc/meminfo", kMemInfo},
    {"proc/self/cgroup", "5:cpu,cpuacct:/\n4:memory:/process_api/job\n1:name=systemd:/\n0::/\n"},
    {"sys/fs/cgroup/memory/process_api/job/memory.limit_in_bytes", "4294967296\n"},
    {"sys/fs/cgroup/memory/process_api/job/memory.usage_in_bytes", "3221225472\n"},
    {"sys/fs/cgroup/memory/process_api/job/memory.stat",
     "inactive_file 5\ntotal_inactive_file 1073741824\n"},
    {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
    {"sys/fs/cgroup/memory/memory.usage_in_bytes", "12000000000\n"}},
   {kSystem,
    {2048 * kMiB, "the limit of memory cgroup /process_api/job"},
    {9223372036854771712ull - 12000000000ull, "the limit of memory cgroup /"}}},
  {"nothing_readable", {{"proc/self/cgroup", "garbage\n4:memory\n0::relative\n"}}, {}},
};

class kxMemoryLimitsTreeTest : public testing::TestWithParam<cTreeRow>
{
};
} // namespace

TEST_P(kxMemoryLimitsTreeTest, ReadsWhatIsLeftUnderEachLimit)
{
  // The paths of a row are appended without a separator, so the folder name has to end in one.
  const std::string root = kxTestSandbox::MakeFolder(GetParam().mName);
  for (const auto& [path, text] : GetParam().mFiles)
  {
    // An ofstream creates no folders, so the parents come first. Files that share a parent are no
    // problem, as creating an existing folder is not an error.
    std::filesystem::create_directories(std::filesystem::path(root + path).parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before Read
    // looks for it.
    std::ofstream(root + path) << text;
  }
  std::vector<std::pair<uint64_t, std::string>> memory;
  // Read can also report address-space and data limits, which come from the real process and not
  // from the tree. They are left out here so that the result does not depend on the shell that
  // runs the tests.
  for (const kxMemoryLimits::cLimit& limit : kxMemoryLimits::Read(root))
    if (limit.mCounts == kxMemoryLimits::cCounts::Memory)
      memory.emplace_back(limit.mLeft, limit.mName);
  // The order counts: the system first, then the process's own cgroup, then its ancestors up to
  // the root.
  EXPECT_EQ(memory, GetParam().mLimits);
}

INSTANTIATE_TEST_SUITE_P(Trees, kxMemoryLimitsTreeTest, testing::ValuesIn(kTreeRows), kxTestRowName());

// Mixes two sources: the use comes from the status file in the sandbox, the limits from the real
// process. The limits therefore have to be changed for the duration of one Read.
TEST(kxMemoryLimitsTest, AProcessLimitLeavesWhatTheProcessDoesNotUseOfIt)
{
  const std::string root = kxTestSandbox::MakeFolder("process_limits");
  std::filesystem::create_directories(root + "proc/self");
  std::ofstream(root + "proc/self/status")
    << "Name:\tVoximaConvert\nVmPeak:\t  300000 kB\nVmSize:\t  204800 kB\n"
       "VmData:\t   10240 kB\n";
  // Limits a terabyte above what this process maps, set for the test only.
  uint64_t mapped = 0;
  // This is the real status file, not the sandbox's, as the limits set below must leave room for
  // what this process truly maps.
  std::ifstream own("/proc/self/status");
  // The number starts after the 7 characters of "VmSize:"; stoull skips the blanks before it and
  // stops at " kB".
  for (std::string line; std::getline(own, line);)
    if (line.rfind("VmSize:", 0) == 0)
      mapped = std::stoull(line.substr(7)) * 1024;
  rlimit savedSpace{};
  rlimit savedData{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &savedSpace), 0);
  ASSERT_EQ(getrlimit(RLIMIT_DATA, &savedData), 0);
  rlimit space = savedSpace;
  rlimit data = savedData;
  space.rlim_cur = mapped + (1ull << 40);
  data.rlim_cur = mapped + (1ull << 40);
  // A soft limit above the hard one would be refused by setrlimit. An unlimited hard limit is the
  // largest value and passes. The skip comes before any limit is changed, so nothing has to be
  // restored.
  if (space.rlim_cur > savedSpace.rlim_max || data.rlim_cur > savedData.rlim_max)
    GTEST_SKIP() << "the hard limits leave no room above what this process maps";
  ASSERT_EQ(setrlimit(RLIMIT_AS, &space), 0);
  ASSERT_EQ(setrlimit(RLIMIT_DATA, &data), 0);
  const std::vector<kxMemoryLimits::cLimit> limits = kxMemoryLimits::Read(root);
  // Restored before the first check on the result, because a failing ASSERT leaves the test at
  // once and later tests would run under the changed limits.
  setrlimit(RLIMIT_AS, &savedSpace);
  setrlimit(RLIMIT_DATA, &savedData);

  // The tree has neither meminfo nor cgroup files, so no memory entry joins the two process
  // limits.
  ASSERT_EQ(limits.size(), 2u);
  EXPECT_EQ(limits[0].mCounts, kxMemoryLimits::cCounts::AddressSpace);
  // 204800 kB of VmSize are 200 MiB; the larger VmPeak must not be taken. VmData's 10240 kB give
  // the 10 MiB below.
  EXPECT_EQ(limits[0].mLeft, space.rlim_cur - 200 * kMiB);
  EXPECT_EQ(limits[0].mName, "the address-space limit");
  EXPECT_EQ(limits[1].mCounts, kxMemoryLimits::cCounts::Data);
  EXPECT_EQ(limits[1].mLeft, data.rlim_cur - 10 * kMiB);
  EXPECT_EQ(limits[1].mName, "the data-size limit");
}
