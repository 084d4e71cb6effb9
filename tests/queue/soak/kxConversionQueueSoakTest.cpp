// The conversion queue over the real converter under random cancels and
// take-backs. KX_SOAK_JOBS sets the number of jobs (200 when unset); one job
// in sixteen has a missing input, and one in sixteen two outputs. Checked at the end: every job has exactly one final status or
// was taken back, with no final status; the output of every image written
// is present and nothing else is left in the output or temporary folder; no
// child process and no thread of the queue is left.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kxFileConversionQueue.h"
#include "kxObserver.h"
#include "kxTestSandbox.h"
#include "kxTestWait.h"

namespace
{
using namespace std::chrono_literals;

// The final status notifications per job id.
class cFinals : public kxObserver
{
public:
  explicit cFinals(kxFileConversionQueue& queue) : mQueue(queue)
  {
    AttachSubject(queue.GetSubjectProgress());
  }
  ~cFinals() override { DetachAll(); }

  void OnUpdate(kxSubject*) override
  {
    const kxJobInfo job = mQueue.GetSubjectProgress()->GetJobInfo();
    if (job.mStatus != kxJobInfo::StatusSucceeded && job.mStatus != kxJobInfo::StatusFailed)
      return;
    std::lock_guard<std::mutex> lock(mMutex);
    mJobs[job.mJobId].push_back(job);
  }

  std::map<int64_t, std::vector<kxJobInfo>> Get() const
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mJobs;
  }

private:
  kxFileConversionQueue& mQueue;
  mutable std::mutex mMutex;
  std::map<int64_t, std::vector<kxJobInfo>> mJobs;
};

std::set<std::string> FilesIn(const std::string& folder)
{
  std::set<std::string> names;
  if (DIR* directory = ::opendir(folder.c_str()))
  {
    while (dirent* entry = ::readdir(directory))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
        names.insert(entry->d_name);
    ::closedir(directory);
  }
  return names;
}

// The names of `all` that `some` lacks, joined with blanks.
std::string Without(const std::set<std::string>& all, const std::set<std::string>& some)
{
  std::string names;
  for (const std::string& name : all)
    if (some.count(name) == 0)
      names += (names.empty() ? "" : " ") + name;
  return names;
}

size_t CountThreads()
{
  return FilesIn("/proc/self/task").size();
}

// Processes whose parent is this one.
std::vector<std::string> Children()
{
  std::vector<std::string> children;
  const std::string self = std::to_string(::getpid());
  for (const std::string& name : FilesIn("/proc"))
  {
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream stat("/proc/" + name + "/stat");
    std::string line;
    std::getline(stat, line);
    // pid (comm) state ppid ...; comm may hold blanks and parentheses.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
      continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state, parent;
    rest >> state >> parent;
    if (parent == self)
      children.push_back(name);
  }
  return children;
}

size_t JobCount()
{
  const char* text = std::getenv("KX_SOAK_JOBS");
  return text ? std::strtoul(text, nullptr, 10) : 200;
}

size_t Unfinished(const kxFileConversionQueue& queue)
{
  const std::vector<kxJobInfo> jobs = queue.GetJobs();
  return static_cast<size_t>(std::count_if(jobs.begin(), jobs.end(), [](const kxJobInfo& job) {
    return job.mStatus != kxJobInfo::StatusSucceeded && job.mStatus != kxJobInfo::StatusFailed;
  }));
}
} // namespace

TEST(kxConversionQueueSoakTest, EveryJobEndsOnceAndLeavesOnlyTheImagesItWrote)
{
  const std::string input =
    kxTestSandbox::GetTestDataFolder() + "tiff/bigtiff/seq-1c-8b-tiled-bigtiff-20f3db0c.tiff";
  if (::access(input.c_str(), R_OK) != 0)
    GTEST_SKIP() << "no test images";
  const size_t count = JobCount();
  const std::string outputs = kxTestSandbox::MakeFolder("soak");
  const char* temp = std::getenv("TMPDIR");
  const std::set<std::string> tempBefore = FilesIn(temp ? temp : "/tmp");
  const size_t threadsBefore = CountThreads();

  std::mt19937 random(20261212);
  std::set<int64_t> takenBack;
  std::map<std::string, int> operations;
  std::map<int64_t, std::vector<kxJobInfo>> finals;
  {
    kxFileConversionQueue queue;
    queue.SetNumberOfThreads(4);
    cFinals observer(queue);
    for (size_t i = 0; i < count; ++i)
    {
      kxJobInfo job;
      job.mInputPath = random() % 16 == 0 ? outputs + "missing.tif" : input;
      job.mFileConverter = KX_CONVERTER;
      // One output, or two: one converter run each.
      const std::string name = outputs + "job" + std::to_string(i);
      job.mOutputFiles = {name + ".vxf"};
      if (random() % 16 == 0)
        job.mOutputFiles.push_back(name + "_2.vxf");
      job.mOutputPath = job.mOutputFiles.front();
      // A short queue, so that most jobs run rather than being taken back.
      ASSERT_TRUE(kxWaitUntil([&queue] { return Unfinished(queue) < 8; }, 30s));
      queue.Add(job);

      if (random() % 8 != 0)
        continue;
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
      const unsigned operation = random() % 10;
      if (operation < 5)
      {
        queue.CancelRunning();
        ++operations["CancelRunning"];
      }
      else if (operation == 5)
      {
        for (const kxJobInfo& back : queue.CancelRunningAndRemoveQueued())
          takenBack.insert(back.mJobId);
        ++operations["CancelRunningAndRemoveQueued"];
      }
      else
      {
        queue.RemoveProcessed();
        ++operations["RemoveProcessed"];
      }
    }
    ASSERT_TRUE(kxWaitUntil([&queue] { return Unfinished(queue) == 0; }, 60s));
    // A job's final status is stored before it is announced: wait for the
    // announcements too. One that never comes shows in the count below.
    kxWaitUntil([&] { return observer.Get().size() + takenBack.size() >= count; }, 10s);
    queue.RemoveProcessed();
    finals = observer.Get();
  }

  std::map<std::string, int> outcomes;
  std::set<std::string> expectedOutputs;
  for (const auto& [id, notifications] : finals)
  {
    EXPECT_EQ(notifications.size(), 1u) << "job " << id;
    EXPECT_EQ(takenBack.count(id), 0u) << "job " << id << " taken back after its final status";
    const kxJobInfo& job = notifications.back();
    if (job.mStatus == kxJobInfo::StatusSucceeded)
      ++outcomes["succeeded"];
    else
      ++outcomes["failed (" + job.mErrorText.substr(0, job.mErrorText.find(':')) + ")"];
    // A failed or cancelled job keeps the images it wrote.
    for (size_t image = 0; image < job.mImageProgress.size(); ++image)
      if (job.mImageProgress[image].mStatus == kxJobInfo::StatusSucceeded)
        expectedOutputs.insert(job.mOutputFiles[image].substr(outputs.size()));
  }
  outcomes["taken back"] = static_cast<int>(takenBack.size());
  EXPECT_EQ(finals.size() + takenBack.size(), count);
  const std::set<std::string> present = FilesIn(outputs);
  EXPECT_EQ(Without(present, expectedOutputs), "") << "left behind";
  EXPECT_EQ(Without(expectedOutputs, present), "") << "outputs of written images missing";
  EXPECT_EQ(FilesIn(temp ? temp : "/tmp"), tempBefore);
  EXPECT_TRUE(Children().empty());
  EXPECT_EQ(CountThreads(), threadsBefore);

  std::ostringstream report;
  report << count << " jobs:";
  for (const auto& [what, number] : outcomes)
    report << " " << what << " " << number << ",";
  for (const auto& [what, number] : operations)
    report << " " << what << " " << number << "x,";
  std::cout << report.str() << std::endl;
}
