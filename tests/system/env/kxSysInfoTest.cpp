/*
 * Checks the unique file names that kxSysInfo builds and how it later tells from such a name that
 * its process has ended. Prefix, process id and counter are joined by dashes; the reverse check
 * takes the id out of the name and looks it up in a list of running processes. kxTestSysInfo is
 * given its own id and that list, so the results do not depend on the machine. As the counter
 * belongs to the process and not to an object, the tests read it first and expect offsets from
 * there.
 */
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kxTestSysInfo.h"

namespace
{
constexpr uint32_t kOwnId = 4711;
const kxString kUsageStem = "VoximaFileConverterUsageData-000064";

// The counter is shared by the whole test process; an empty name reveals
// where it stands.
uint64_t NextCounter(const kxSysInfo& info)
{
  // The probe takes a number itself, so the next name gets one more. With the prefix empty, the
  // first dash is the one before the counter: "4711-17" yields 17.
  const kxString probe = info.GetUniqueFileName("", "", "");
  return std::stoull(probe.substr(probe.find('-') + 1));
}
} // namespace

TEST(kxSysInfo, UniqueNamesJoinOnlyTheGivenParts)
{
  struct Case
  {
    kxString folder, prefix, extension, expectedHead, expectedTail;
  };
  const std::vector<Case> cases = {
    {"/data/tmp/", "ImageDescriptors", "txt", "/data/tmp/ImageDescriptors-4711-", ".txt"},
    {"/data/tmp/", "", "", "/data/tmp/4711-", ""},
    {"", "", "log", "4711-", ".log"},
    {"rel/", "a-b", "", "rel/a-b-4711-", ""},
  };
  kxTestSysInfo info(kOwnId, {});
  for (const Case& c : cases)
  {
    const uint64_t counter = NextCounter(info) + 1;
    EXPECT_EQ(info.GetUniqueFileName(c.folder, c.prefix, c.extension),
              c.expectedHead + std::to_string(counter) + c.expectedTail)
      << c.prefix << "." << c.extension;
  }
}

TEST(kxSysInfo, UniqueNameCounterIsSharedByAllObjects)
{
  kxTestSysInfo first(kOwnId, {});
  kxTestSysInfo second(kOwnId, {});
  const uint64_t start = NextCounter(first);
  EXPECT_EQ(first.GetUniqueFileName("/t/", "P", "txt"),
            "/t/P-4711-" + std::to_string(start + 1) + ".txt");
  EXPECT_EQ(second.GetUniqueFileName("/t/", "P", "txt"),
            "/t/P-4711-" + std::to_string(start + 2) + ".txt");
}

TEST(kxSysInfo, UniqueNamesStayUniqueAcrossThreads)
{
  constexpr int kThreads = 8;
  constexpr int kNamesPerThread = 2000;
  // Sized before the threads start: each thread appends to its own inner list, and the outer one
  // is not resized meanwhile.
  std::vector<std::vector<kxString>> names(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&names, t] {
      kxTestSysInfo info(kOwnId, {});
      for (int i = 0; i < kNamesPerThread; ++i)
        names[t].push_back(info.GetUniqueFileName("/t/", "P", "txt"));
    });
  for (std::thread& thread : threads)
    thread.join();
  // The set drops repeats: of 8 * 2000 = 16000 names, one number given out twice would leave
  // 15999.
  std::set<kxString> distinct;
  for (const auto& list : names)
    distinct.insert(list.begin(), list.end());
  EXPECT_EQ(distinct.size(), size_t{kThreads * kNamesPerThread});
}

TEST(kxSysInfo, RecognisesFilesOfEndedProcesses)
{
  struct Case
  {
    kxString name, prefix, suffix;
    bool ended;
  };
  // An id that is empty, holds a letter or is too large for 32 bits counts as not ended, so a
  // doubtful name is left alone.
  const std::vector<Case> cases = {
    {"ImageDescriptors-4711-0.txt", "ImageDescriptors", "txt", false},
    {"ImageDescriptors-999-12.txt", "ImageDescriptors", "txt", true},
    {"ImageDescriptors-9a9-0.txt", "ImageDescriptors", "txt", false},
    {"ImageDescriptors--00000.txt", "ImageDescriptors", "txt", false},
    {"ImageDescriptorsX-999-0.txt", "ImageDescriptors", "txt", false},
    {"Other-999-0.txt", "ImageDescriptors", "txt", false},
    {"ImageDescriptors-999-0.log", "ImageDescriptors", "txt", false},
    {"ImageDescriptors-99999999999-0.txt", "ImageDescriptors", "txt", false},
    // Longer than prefix + suffix + 4 characters, and not.
    {"P-999.txt", "P", "txt", true},
    {"P-99.txt", "P", "txt", false},
    {"P-9999.log", "P", ".log", true},
    {"999-0.txt", "", "txt", true},
    {"4711-0.txt", "", "txt", false},
    // The stem of the usage files holds "-000064"; the id follows it.
    {kUsageStem + "-4711.log", kUsageStem, "log", false},
    {kUsageStem + "-4711.json", kUsageStem, "json", false},
    {kUsageStem + "-999.log", kUsageStem, "log", true},
    {kUsageStem + "-999.json", kUsageStem, "log", false},
  };
  for (const Case& c : cases)
  {
    // 99 and 999 are both absent here, so length alone decides P-99.txt: its 8 characters are not
    // more than 1 + 3 + 4, while P-999.txt has 9. In a usage name, the number after the first dash
    // would be 64, absent too, and a running process would pass for ended.
    kxTestSysInfo info(kOwnId, {1, kOwnId, 100});
    EXPECT_EQ(info.IsFileOfEndedProcess(c.name, c.prefix, c.suffix), c.ended) << c.name;
  }
}

TEST(kxSysInfo, UniqueNamesOfOtherProcessesAreTheEndedOnes)
{
  kxTestSysInfo own(kOwnId, {kOwnId});
  kxTestSysInfo ended(999, {});
  for (const kxString& prefix : {kxString("ImageDescriptors"), kxString(""), kUsageStem})
  {
    const kxString mine = own.GetUniqueFileName("", prefix, "txt");
    const kxString theirs = ended.GetUniqueFileName("", prefix, "txt");
    EXPECT_FALSE(own.IsFileOfEndedProcess(mine, prefix, "txt")) << mine;
    EXPECT_TRUE(own.IsFileOfEndedProcess(theirs, prefix, "txt")) << theirs;
  }
}

TEST(kxSysInfo, NothingCountsAsEndedWithoutAProcessList)
{
  kxTestSysInfo info(kOwnId, {});
  EXPECT_FALSE(info.IsFileOfEndedProcess("P-999-0.txt", "P", "txt"));
  // The empty list was not kept: the same object now lists again and finds 999 absent.
  info.SetRunning({kOwnId});
  EXPECT_TRUE(info.IsFileOfEndedProcess("P-999-0.txt", "P", "txt"));
}

TEST(kxSysInfo, ListsTheRunningProcessesOncePerObject)
{
  kxTestSysInfo info(kOwnId, {kOwnId});
  EXPECT_TRUE(info.IsFileOfEndedProcess("P-999-0.txt", "P", "txt"));
  // The first answer fixed the list, so 999 joining later changes nothing for this object.
  info.SetRunning({kOwnId, 999});
  EXPECT_TRUE(info.IsFileOfEndedProcess("P-999-1.txt", "P", "txt"));
  EXPECT_EQ(info.GetListingCount(), 1);

  // Replaces the kept list without a new listing. The object's own id 4711 is not in it and so
  // counts as ended: the list alone decides.
  info.SetRunningProcessIds({999});
  EXPECT_FALSE(info.IsFileOfEndedProcess("P-999-2.txt", "P", "txt"));
  EXPECT_TRUE(info.IsFileOfEndedProcess("P-4711-0.txt", "P", "txt"));
  EXPECT_EQ(info.GetListingCount(), 1);
}
