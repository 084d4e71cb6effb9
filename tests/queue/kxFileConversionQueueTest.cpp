#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kxConversionJob.h"
#include "kxConverterProtocol.h"
#include "kxFakeConverter.h"
#include "kxFileReaderImpl.h"
#include "kxFileConversionQueue.h"
#include "kxFileTestSupport.h"
#include "kxGoneProcessId.h"
#include "kxObserver.h"
#include "kxOutputName.h"
#include "kxStringTools.h"
#include "kxTemporaryOutputPath.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxTestTiffWriter.h"
#include "kxTestUser.h"
#include "kxTestWait.h"
#include "kxUsageTestEnvironment.h"

namespace
{
using namespace std::chrono_literals;

// Everything the queue's subjects said, in order.
class cRecorder : public kxObserver
{
public:
  explicit cRecorder(kxFileConversionQueue& queue) : mQueue(queue)
  {
    AttachSubject(queue.GetSubjectProgress());
    AttachSubject(queue.GetSubjectConversionAdded());
    AttachSubject(queue.GetSubjectQueueChanged());
    AttachSubject(queue.GetProgressRunningSubject());
  }
  ~cRecorder() override { DetachAll(); }

  void OnUpdate(kxSubject* subject) override
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (subject == mQueue.GetSubjectProgress())
      mProgress.push_back(mQueue.GetSubjectProgress()->GetJobInfo());
    else if (subject == mQueue.GetSubjectConversionAdded())
      mAdded.push_back(mQueue.GetSubjectConversionAdded()->GetJobInfo());
    else if (subject == mQueue.GetSubjectQueueChanged())
      ++mQueueChanged;
    else if (subject == mQueue.GetProgressRunningSubject())
      mRunning.push_back(mQueue.GetProgressRunningSubject()->GetValue());
  }

  // Final status notifications per job id.
  std::map<int64_t, int> CountFinals() const
  {
    std::lock_guard<std::mutex> lock(mMutex);
    std::map<int64_t, int> counts;
    for (const kxJobInfo& job : mProgress)
      if (job.mStatus == kxJobInfo::StatusSucceeded || job.mStatus == kxJobInfo::StatusFailed)
        ++counts[job.mJobId];
    return counts;
  }

  // Every job in the queue has ended and told its end: a job's end is in
  // its record before the observers hear of it.
  bool HeardEveryEnd() const { return CountFinals().size() == mQueue.GetJobs().size(); }

  std::vector<kxJobInfo> Progress() const
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mProgress;
  }

  size_t CountAll() const
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mProgress.size() + mAdded.size() + mRunning.size() + mQueueChanged;
  }

  kxFileConversionQueue& mQueue;
  mutable std::mutex mMutex;
  std::vector<kxJobInfo> mProgress;
  std::vector<kxJobInfo> mAdded;
  std::vector<bool> mRunning;
  int mQueueChanged = 0;
};

bool Exists(const std::string& path)
{
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

std::set<std::string> FilesIn(const std::string& folder)
{
  std::set<std::string> names;
  if (DIR* directory = ::opendir(folder.c_str()))
  {
    while (dirent* entry = ::readdir(directory))
      if (entry->d_name[0] != '.')
        names.insert(entry->d_name);
    ::closedir(directory);
  }
  return names;
}

bool AllFinished(const kxFileConversionQueue& queue)
{
  auto jobs = queue.GetJobs();
  return std::all_of(jobs.begin(), jobs.end(), [](const kxJobInfo& job) {
    return job.mStatus == kxJobInfo::StatusSucceeded || job.mStatus == kxJobInfo::StatusFailed;
  });
}

class kxFileConversionQueueTest : public testing::Test
{
protected:
  void SetUp() override
  {
    // The jobs' layout files go to the environment's temporary folder.
    kxInstallUsageTestEnvironment();
    static int counter = 0;
    mFolder = kxTestSandbox::MakeFolder("queue" + std::to_string(++counter));
    mOutputs = kxTestSandbox::MakeFolder("queue" + std::to_string(counter) + "/out");
    mInput = mFolder + "input.tif";
    std::ofstream(mInput) << "pixels";
  }

  kxJobInfo MakeJob(const std::string& converter, std::vector<std::string> outputs) const
  {
    kxJobInfo job;
    job.mInputPath = mInput;
    job.mFileConverter = converter;
    for (const std::string& output : outputs)
      job.mOutputFiles.push_back(mOutputs + output);
    job.mOutputPath = job.mOutputFiles.empty() ? "" : job.mOutputFiles.front();
    return job;
  }

  std::string Converter(const std::string& body, const std::string& name = "convert")
  {
    return kxFakeConverter::Write(mFolder, name, body);
  }

  std::string mFolder;
  std::string mOutputs;
  std::string mInput;
};

TEST_F(kxFileConversionQueueTest, ConvertsJobsInQueueOrderWithOneFinalStatusEach)
{
  kxFileConversionQueue queue;
  cRecorder recorder(queue);
  const std::string converter = Converter(kxFakeConverter::Succeed());
  for (const char* name : {"a.vxf", "b.vxf", "c.vxf"})
    queue.Add(MakeJob(converter, {name}));
  ASSERT_TRUE(kxWaitUntil([&] { return recorder.CountFinals().size() == 3; }));

  auto jobs = queue.GetJobs();
  ASSERT_EQ(jobs.size(), 3u);
  std::vector<int64_t> started;
  for (const kxJobInfo& job : recorder.Progress())
    if (job.mStatus == kxJobInfo::StatusProcessing && job.mReadProgress.GetProgress() == 0)
      started.push_back(job.mJobId);
  std::vector<int64_t> ids;
  for (const kxJobInfo& job : jobs)
  {
    ids.push_back(job.mJobId);
    EXPECT_EQ(job.mStatus, kxJobInfo::StatusSucceeded) << job.mErrorText;
    EXPECT_EQ(job.mReadProgress.GetProgress(), 100);
    EXPECT_EQ(kxReadTestFile(job.mOutputFiles[0]), "converted\n");
  }
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ(std::set<int64_t>(ids.begin(), ids.end()).size(), 3u);
  EXPECT_EQ(started, ids);
  EXPECT_EQ(FilesIn(mOutputs), (std::set<std::string>{"a.vxf", "b.vxf", "c.vxf"}));
  for (const auto& [id, count] : recorder.CountFinals())
    EXPECT_EQ(count, 1) << "job " << id;

  ASSERT_EQ(recorder.mAdded.size(), 3u);
  EXPECT_EQ(recorder.mAdded[0].mJobId, ids[0]);
  EXPECT_EQ(recorder.mAdded[0].mStatus, kxJobInfo::StatusReady);
  ASSERT_TRUE(kxWaitUntil([&] {
    std::lock_guard<std::mutex> lock(recorder.mMutex);
    return !recorder.mRunning.empty() && !recorder.mRunning.back();
  }));
  EXPECT_TRUE(recorder.mRunning.front());
}

TEST_F(kxFileConversionQueueTest, PassesTheJobToTheConverter)
{
  kxFileConversionQueue queue;
  queue.SetFileReaderPluginsPath("/plugins");
  const std::string converter = Converter("copylayout " + mFolder + "layouts\nlayoutname " + mFolder +
                                          "layoutnames\n" + kxFakeConverter::Succeed());
  kxJobInfo job = MakeJob(converter, {"one.vxf", "two.vxf"});
  job.mFileSeriesLayouts = {"<FileSeriesLayout>1</FileSeriesLayout>",
                            "<FileSeriesLayout>2</FileSeriesLayout>"};
  // Each image its own size.
  job.mVoxelSizes = {{0.5f, 0.0f, 2.0f}, {0.0f, 1.5f, 0.0f}};
  job.mCompression = 21;
  job.mLogFilePath = mFolder + "log.txt";
  queue.Add(job);
  ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }));
  ASSERT_EQ(queue.GetJobs()[0].mStatus, kxJobInfo::StatusSucceeded) << queue.GetJobs()[0].mErrorText;

  const std::string calls = kxReadTestFile(mFolder + "calls");
  const std::string threads = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
  // Each output in the folder the job holds, through its descriptor, with
  // the folder's name for the log as the user chose it, and numbered for
  // the log as the job's row numbers it.
  for (const auto& [output, number] :
       {std::pair<std::string, std::string>{"one.vxf", "1"}, {"two.vxf", "2"}})
    EXPECT_TRUE(std::regex_search(
      calls,
      std::regex("--convert -i " + mInput + " -o /proc/" + std::to_string(::getpid()) + "/fd/[0-9]+/" +
                 output + " --output-folder-name " + mOutputs.substr(0, mOutputs.size() - 1) +
                 " --image 0 --job-image " + number + " 2 --layout ")))
      << calls;
  for (const char* size : {"0.5 0 2", "0 1.5 0"})
    EXPECT_NE(calls.find(std::string(" --voxel-size ") + size + " --compression 21 --log " + mFolder +
                         "log.txt --threads " + threads + " -frp /plugins\n"),
              std::string::npos)
      << calls;
  EXPECT_EQ(kxReadTestFile(mFolder + "layouts"), job.mFileSeriesLayouts[0] + job.mFileSeriesLayouts[1]);
  // The layout files are gone after their child.
  std::istringstream names(kxReadTestFile(mFolder + "layoutnames"));
  for (std::string name; std::getline(names, name);)
    EXPECT_FALSE(Exists(name)) << name;
}

TEST_F(kxFileConversionQueueTest, TakesImageIndexAndLayoutFromTheDescriptors)
{
  kxFileConversionQueue queue;
  const std::string converter =
    Converter("copylayout " + mFolder + "layout\n" + kxFakeConverter::Succeed());
  kxJobInfo job = MakeJob(converter, {"0.vxf", "1.vxf", "2.vxf", "3.vxf"});
  job.mImageDescriptors.resize(3);
  job.mImageDescriptors[0].mImageIndex = 4;
  job.mImageDescriptors[1].mImageIndex = -1;
  job.mImageDescriptors[2].mImageIndex = 5;
  job.mImageDescriptors[2].mFileSeriesLayout = {{"a_Z0.tif", {0, 0, 0, 0, 0}},
                                                {"a_Z1.tif", {0, 0, 1, 0, 0}}};
  queue.Add(job);
  ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }));
  ASSERT_EQ(queue.GetJobs()[0].mStatus, kxJobInfo::StatusSucceeded) << queue.GetJobs()[0].mErrorText;

  std::istringstream calls(kxReadTestFile(mFolder + "calls"));
  std::vector<std::string> images;
  for (std::string line; std::getline(calls, line);)
  {
    size_t at = line.find("--image ");
    images.push_back(line.substr(at, line.find(" --compression") - at));
  }
  ASSERT_EQ(images.size(), 4u);
  EXPECT_EQ(images[0], "--image 4 --job-image 1 4");
  EXPECT_EQ(images[1], "--image 0 --job-image 2 4");
  const std::string layout = "--image 0 --job-image 3 4 --layout";
  EXPECT_EQ(images[2].substr(0, layout.size()), layout);
  EXPECT_EQ(images[2].find(" " + kxUsageTestSysInfo::GetTempFolder() + "kxlayout-"), layout.size())
    << images[2];
  EXPECT_EQ(images[3], "--image 0 --job-image 4 4");
  EXPECT_EQ(kxReadTestFile(mFolder + "layout"),
            kxFileReaderImpl::WriteFileSeriesLayout(job.mImageDescriptors[2].mFileSeriesLayout));
}

TEST_F(kxFileConversionQueueTest, ConvertsWithTheRealConverter)
{
  const std::string input = kxTestSandbox::GetTestDataFolder() + "tiff/basic/minisblack-1c-16b.tiff";
  if (!Exists(input))
    GTEST_SKIP() << "no test images";
  kxFileConversionQueue queue;
  kxJobInfo job = MakeJob(KX_CONVERTER, {"real.vxf"});
  job.mInputPath = input;
  queue.Add(job);
  ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }, 60s));
  const kxJobInfo done = queue.GetJobs()[0];
  EXPECT_EQ(done.mStatus, kxJobInfo::StatusSucceeded) << done.mErrorText;
  EXPECT_EQ(done.mWriteProgress.GetProgress(), 100);
  EXPECT_EQ(FilesIn(mOutputs), std::set<std::string>{"real.vxf"});
}

// The converter refuses a log that is not the user's private file (here a
// link planted at its name) and converts on: the refusal is a warning of
// the job, where the user sees the job's others.
TEST_F(kxFileConversionQueueTest, TheRealConvertersRefusalOfItsLogIsAWarningOfTheJob)
{
  const std::string input = kxTestSandbox::GetTestDataFolder() + "tiff/basic/minisblack-1c-16b.tiff";
  if (!Exists(input))
    GTEST_SKIP() << "no test images";
  const std::string log = mFolder + "convert.log";
  ASSERT_EQ(::symlink((mFolder + "elsewhere.log").c_str(), log.c_str()), 0);
  kxFileConversionQueue queue;
  kxJobInfo job = MakeJob(KX_CONVERTER, {"real.vxf"});
  job.mInputPath = input;
  job.mLogFilePath = log;
  queue.Add(job);
  ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }, 60s));
  const kxJobInfo done = queue.GetJobs()[0];
  EXPECT_EQ(done.mStatus, kxJobInfo::StatusSucceeded) << done.mErrorText;
  const kxStringList warnings = done.mWarnings;
  EXPECT_EQ(
    std::count(warnings.begin(), warnings.end(), "cannot open the log file " + log + ": it is a link"), 1)
    << kxJoin(warnings, "\n");
  EXPECT_FALSE(Exists(mFolder + "elsewhere.log"));
}

// A CZI tile that its directory entry moves and its subblock's header puts
// back is said at conversion: the job succeeds with the converter's
// warning, which the queue shows as "succeeded with warnings". A tile whose
// header names another tile makes its image unreadable, saying so.
TEST_F(kxFileConversionQueueTest, ARealConversionsMendedTileIsAWarningAndAnUnknownTileAFailure)
{
  const std::string sample = kxTestSandbox::GetTestDataFolder() + "czi/S3_1Pos_2Mosaic_T2Z3_CH2_sm.czi";
  if (!Exists(sample))
    GTEST_SKIP() << "no test images";
  // Subblock 10's Y start moved from 0 to 8; the file positions of
  // subblocks 1 and 7 swapped.
  const std::string bytes = kxReadTestFile(sample);
  std::string moved = bytes;
  moved[2488] = '\x08';
  std::string swapped = bytes;
  swapped.replace(710, 3, bytes.substr(1862, 3));
  swapped.replace(1862, 3, bytes.substr(710, 3));
  kxFileConversionQueue queue;
  for (const auto& [name, content] : {std::make_pair("moved", moved), std::make_pair("swapped", swapped)})
  {
    std::ofstream(mFolder + name + ".czi", std::ios::binary) << content;
    kxJobInfo job = MakeJob(KX_CONVERTER, {std::string(name) + ".vxf"});
    job.mInputPath = mFolder + name + ".czi";
    queue.Add(job);
  }
  ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }, 60s));
  const std::vector<kxJobInfo> jobs = queue.GetJobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].mStatus, kxJobInfo::StatusSucceeded) << jobs[0].mErrorText;
  EXPECT_EQ(
    jobs[0].mWarnings,
    kxStringList{"a tile's recorded position was damaged and is restored from the file's second "
                 "record: subblock 10 lies at x 203, y 0, 64 x 64 as its own "
                 "header says and its tile's other subblocks bear out, not at x 203, y 8, 64 x 64"});
  EXPECT_EQ(jobs[1].mStatus, kxJobInfo::StatusFailed);
  EXPECT_EQ(jobs[1].mErrorText,
            mFolder + "swapped.czi: image TR1 cannot be read: "
                      "a tile's record was damaged and which tile it holds is unknown: subblock 1's "
                      "own header gives x 203, y 0, 64 x 64, M 1, its directory entry x 145, y 0, "
                      "64 x 64, M 0");
  EXPECT_EQ(FilesIn(mOutputs), std::set<std::string>{"moved.vxf"});
}

// Warnings do not stop a conversion but stay with its result: every text
// once, in the order the children said them, and a clean job has none.
TEST_F(kxFileConversionQueueTest, KeepsTheWarningsOfEveryImageWithTheResult)
{
  kxFileConversionQueue queue;
  cRecorder recorder(queue);
  const std::string warning = "warning the file ends early: no page after page 19 can be read\n";
  queue.Add(MakeJob(
    Converter(warning + "if b.vxf\nwarning voxel size unknown on Z\nend\n" + kxFakeConverter::Succeed()),
    {"a.vxf", "b.vxf"}));
  queue.Add(MakeJob(Converter(kxFakeConverter::Succeed(), "clean"), {"c.vxf"}));
  ASSERT_TRUE(kxWaitUntil([&] { return recorder.CountFinals().size() == 2; }));

  const std::vector<kxJobInfo> jobs = queue.GetJobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].mStatus, kxJobInfo::StatusSucceeded) << jobs[0].mErrorText;
  const kxStringList expected = {"the file ends early: no page after page 19 can be read",
                                 "voxel size unknown on Z"};
  EXPECT_EQ(jobs[0].mWarnings, expected);
  EXPECT_EQ(jobs[1].mStatus, kxJobInfo::StatusSucceeded) << jobs[1].mErrorText;
  EXPECT_TRUE(jobs[1].mWarnings.empty());
  // The observers are told with the final status.
  for (const kxJobInfo& job : recorder.Progress())
    if (job.mJobId == jobs[0].mJobId && job.mStatus == kxJobInfo::StatusSucceeded)
      EXPECT_EQ(job.mWarnings, expected);
}

TEST_F(kxFileConversionQueueTest, RunsJobsInParallelUpToTheThreadCount)
{
  kxFileConversionQueue queue;
  queue.SetNumberOfThreads(3);
  cRecorder recorder(queue);
  // Each child waits until all three run at once.
  const std::string converter =
    Converter("file {out}.started\nwaitfor " + mOutputs + " .started 3\n" + kxFakeConverter::Succeed());
  for (const char* name : {"a.vxf", "b.vxf", "c.vxf"})
    queue.Add(MakeJob(converter, {name}));
  ASSERT_TRUE(kxWaitUntil([&] { return recorder.CountFinals().size() == 3; }));
  for (const kxJobInfo& job : queue.GetJobs())
    EXPECT_EQ(job.mStatus, kxJobInfo::StatusSucceeded) << job.mErrorText;
}

struct cThreadBudgetRow
{
  const char* mName;
  // Jobs the queue runs at once; 0 stands for the number of cores.
  uint64_t mParallelJobs;
};

std::ostream& operator<<(std::ostream& stream, const cThreadBudgetRow& row)
{
  return stream << row.mName;
}

class kxQueueThreadBudgetTest : public kxFileConversionQueueTest,
                                public testing::WithParamInterface<cThreadBudgetRow>
{
};

// All children together get about one compression thread per core, at
// least one each: --threads is max(1, cores / N), N the jobs running or
// waiting when the child starts, at most the parallel jobs. A job that
// runs alone takes every core, however many jobs the queue may run.
TEST_P(kxQueueThreadBudgetTest, SplitsTheCoresAmongTheJobsAtHand)
{
  const uint64_t cores = std::max(1u, std::thread::hardware_concurrency());
  const uint64_t parallel = GetParam().mParallelJobs == 0 ? cores : GetParam().mParallelJobs;
  kxFileConversionQueue queue;
  // Every child waits until the test has seen them all start.
  const std::string converter =
    Converter("waitfor " + mOutputs + " .go 1\n" + kxFakeConverter::Succeed());
  queue.Add(MakeJob(converter, {"alone.vxf"}));
  const auto started = [&](int count) {
    return kxWaitUntil([&] {
      const std::string calls = kxReadTestFile(mFolder + "calls");
      return std::count(calls.begin(), calls.end(), '\n') == count;
    });
  };
  ASSERT_TRUE(started(1));
  // As many more as fill the other workers: each starts beside all the others.
  for (uint64_t job = 1; job < parallel; ++job)
    queue.Add(MakeJob(converter, {std::to_string(job) + ".vxf"}));
  queue.SetNumberOfThreads(parallel);
  ASSERT_TRUE(started(static_cast<int>(parallel)));
  std::ofstream(mOutputs + "now.go").close();
  ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }));

  std::istringstream calls(kxReadTestFile(mFolder + "calls"));
  uint64_t children = 0;
  for (std::string call; std::getline(calls, call); ++children)
  {
    const std::size_t at = call.find(" --threads ");
    ASSERT_NE(at, std::string::npos) << call;
    EXPECT_EQ(std::stoull(call.substr(at + 11)),
              children == 0 ? cores : std::max<uint64_t>(1, cores / parallel))
      << call;
  }
  EXPECT_EQ(children, parallel);
}

INSTANTIATE_TEST_SUITE_P(ParallelJobs, kxQueueThreadBudgetTest,
                         testing::Values(cThreadBudgetRow{"one_job", 1},
                                         cThreadBudgetRow{"three_jobs", 3},
                                         cThreadBudgetRow{"one_job_per_core", 0},
                                         cThreadBudgetRow{"more_jobs_than_cores", 64}),
                         kxTestRowName());

TEST_F(kxFileConversionQueueTest, CapsTheThreadCount)
{
  kxFileConversionQueue queue;
  queue.SetNumberOfThreads(0);
  EXPECT_EQ(queue.GetNumberOfThreads(), 1u);
  queue.SetNumberOfThreads(UINT64_MAX);
  EXPECT_EQ(queue.GetNumberOfThreads(), kxFileConversionQueue::kMaxParallelJobs);
}

// One bad job fails with a one-line reason, leaves nothing, and the queue goes
// on with the next job.
struct cBadJob
{
  const char* mName;
  const char* mConverterBody;
  // Changes the job before it is added.
  void (*mPrepare)(kxJobInfo& job, const std::string& folder);
  const char* mReason;
};

class kxFileConversionQueueBadJobTest : public kxFileConversionQueueTest,
                                        public testing::WithParamInterface<cBadJob>
{
};

TEST_P(kxFileConversionQueueBadJobTest, FailsAloneAndLeavesNothing)
{
  const cBadJob& bad = GetParam();
  kxFileConversionQueue queue;
  cRecorder recorder(queue);
  const std::string good = Converter(kxFakeConverter::Succeed(), "good");
  kxJobInfo job = MakeJob(Converter(bad.mConverterBody), {"first.vxf", "second.vxf"});
  bad.mPrepare(job, mFolder);
  // Another writer's temporary is not this job's to remove.
  std::ofstream(mOutputs + "first.vxf.part-1") << "someone else";
  queue.Add(job);
  queue.Add(MakeJob(good, {"next.vxf"}));
  ASSERT_TRUE(kxWaitUntil([&] { return recorder.CountFinals().size() == 2; }));

  auto jobs = queue.GetJobs();
  EXPECT_EQ(jobs[0].mStatus, kxJobInfo::StatusFailed);
  EXPECT_NE(jobs[0].mErrorText.find(bad.mReason), std::string::npos) << jobs[0].mErrorText;
  EXPECT_EQ(jobs[0].mErrorText.find('\n'), std::string::npos);
  // Nothing is left that a warning could be true of.
  EXPECT_TRUE(jobs[0].mWarnings.empty());
  EXPECT_EQ(jobs[1].mStatus, kxJobInfo::StatusSucceeded) << jobs[1].mErrorText;
  EXPECT_EQ(FilesIn(mOutputs), (std::set<std::string>{"first.vxf.part-1", "next.vxf"}));
  EXPECT_TRUE(Exists(mInput));
  for (const auto& [id, count] : recorder.CountFinals())
    EXPECT_EQ(count, 1) << "job " << id;
}

void kxKeep(kxJobInfo&, const std::string&)
{
}

const char* const kSucceedBody = "progress 0 0\nwrite converted\nplace\ndone\n";

INSTANTIATE_TEST_SUITE_P(
  Reasons, kxFileConversionQueueBadJobTest,
  testing::Values(
    cBadJob{"MissingConverter", "",
            [](kxJobInfo& job, const std::string& folder) { job.mFileConverter = folder + "nothing"; },
            "converter not found: "},
    cBadJob{"MissingInput", kSucceedBody,
            [](kxJobInfo& job, const std::string& folder) { job.mInputPath = folder + "missing.tif"; },
            "input file cannot be read: "},
    cBadJob{"FolderAsInput", kSucceedBody,
            [](kxJobInfo& job, const std::string& folder) { job.mInputPath = folder; },
            "input file cannot be read: "},
    cBadJob{
      "MissingOutputFolder", kSucceedBody,
      [](kxJobInfo& job, const std::string& folder) { job.mOutputFiles[1] = folder + "no/such/x.vxf"; },
      "output folder does not exist: "},
    cBadJob{"OutputIsInput", kSucceedBody,
            [](kxJobInfo& job, const std::string&) { job.mOutputFiles[1] = job.mInputPath; },
            "output file is the input file: "},
    cBadJob{"OutputNamedTwice", kSucceedBody,
            [](kxJobInfo& job, const std::string&) { job.mOutputFiles[1] = job.mOutputFiles[0]; },
            "output file is named twice: "},
    cBadJob{"NoOutputs", kSucceedBody,
            [](kxJobInfo& job, const std::string&) { job.mOutputFiles.clear(); },
            "the job has no output files"},
    cBadJob{"LayoutCountDiffers", kSucceedBody,
            [](kxJobInfo& job, const std::string&) { job.mFileSeriesLayouts = {"<FileSeriesLayout/>"}; },
            "the job has 1 file-series layouts for 2 output files"},
    cBadJob{"UnsupportedCompression",
            "progress 0 0\nerror compression code {comp} is not supported\nexit 1\n",
            [](kxJobInfo& job, const std::string&) { job.mCompression = 41; },
            "compression code 41 is not supported"},
    cBadJob{"ErrorLine",
            "progress 0 0\nwrite partial\nremove\nwarning nearly\nline error disk\tis full\nexit 1\n",
            kxKeep, "disk is full"},
    cBadJob{"ExitStatusWithoutText", "progress 0 0\nwrite partial\nexit 3\n", kxKeep,
            "converter exited with status 3"},
    cBadJob{"CrashLeavesTemporary", "progress 0 0\nwrite partial\ncrash\n", kxKeep,
            "converter was killed by signal 11"},
    cBadJob{"EndsWithoutDone", "progress 0 0\nexit 0\n", kxKeep, "converter ended without writing"}),
  kxTestRowName());

// Each image of a job stands alone: one that fails leaves the others
// written, with their warnings, and the job's error names it.
TEST_F(kxFileConversionQueueTest, AFailedImageLeavesTheOthersWritten)
{
  kxFileConversionQueue queue;
  kxJobInfo job =
    MakeJob(Converter("progress 0 0\nwrite converted\n"
                      "if b.vxf\nremove\nwarning nearly\nline error disk\tis full\nexit 1\nend\n"
                      "if a.vxf\nwarning first\nend\nplace\ndone\n"),
            {"a.vxf", "b.vxf", "c.vxf"});
  job.mImageDescriptors.resize(3);
  job.mImageDescriptors[1].mDataSetName = "stack";
  queue.Add(job);
  ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }));

  const kxJobInfo ended = queue.GetJobs()[0];
  EXPECT_EQ(ended.mStatus, kxJobInfo::StatusFailed);
  EXPECT_EQ(ended.mErrorText, "image 2 of 3 \"stack\": disk is full");
  EXPECT_EQ(ended.mWarnings, kxStringList{"first"});
  EXPECT_EQ(FilesIn(mOutputs), (std::set<std::string>{"a.vxf", "c.vxf"}));
  ASSERT_EQ(ended.mImageProgress.size(), 3u);
  EXPECT_EQ(ended.mImageProgress[0].mStatus, kxJobInfo::StatusSucceeded);
  EXPECT_EQ(ended.mImageProgress[1].mStatus, kxJobInfo::StatusFailed);
  EXPECT_EQ(ended.mImageProgress[2].mStatus, kxJobInfo::StatusSucceeded);
}

// A converter that fails before saying a word still has the id the runner
// reported: its own temporary goes. A temporary of the same output that
// another process made meanwhile stays, and so does another output's whose
// name only begins alike.
TEST_F(kxFileConversionQueueTest, ASilentFailureRemovesOnlyItsChildsTemporary)
{
  kxFileConversionQueue queue;
  queue.Add(MakeJob(
    Converter("write partial\nfile {stem}.part-{pid} other\nfile {out}.part-{nextpid} another\nexit 3\n"),
    {"a.vxf"}));
  ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }));
  EXPECT_EQ(queue.GetJobs()[0].mErrorText, "converter exited with status 3");
  const std::set<std::string> left = FilesIn(mOutputs);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left.begin()->rfind("a.part-", 0), 0u) << *left.begin();
  EXPECT_EQ(left.rbegin()->rfind("a.vxf.part-", 0), 0u) << *left.rbegin();
}

// A converter in another process namespace with the failed child's id
// writes a temporary of the same name, and holds its lock: it stays.
TEST_F(kxFileConversionQueueTest, AFailedChildsTemporaryThatIsLockedStays)
{
  kxFileConversionQueue queue;
  queue.Add(MakeJob(Converter("write partial\nwaitfor " + mFolder + " .locked 1\nexit 3\n"), {"a.vxf"}));
  ASSERT_TRUE(kxWaitUntil([&] { return FilesIn(mOutputs).size() == 1; }));
  const std::string temporary = mOutputs + *FilesIn(mOutputs).begin();
  const int file = ::open(temporary.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(file, 0);
  ASSERT_TRUE(kxLockTemporary(file));
  std::ofstream(mFolder + "a.locked");
  EXPECT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }));
  EXPECT_EQ(queue.GetJobs()[0].mErrorText, "converter exited with status 3");
  EXPECT_TRUE(Exists(temporary));
  ::close(file);
}

TEST_F(kxFileConversionQueueTest, ReadOnlyOutputFolderFailsTheJob)
{
  const std::string converter = Converter(kxFakeConverter::Succeed());
  ::chmod(mOutputs.c_str(), 0555);
  kxTestUser::RunAsOrdinaryUser({mFolder, mOutputs}, [&] {
    kxFileConversionQueue queue;
    queue.Add(MakeJob(converter, {"a.vxf"}));
    ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }));
    EXPECT_NE(queue.GetJobs()[0].mErrorText.find("output folder is not writable: "), std::string::npos)
      << queue.GetJobs()[0].mErrorText;
  });
  ::chmod(mOutputs.c_str(), 0755);
  EXPECT_TRUE(FilesIn(mOutputs).empty());
}

TEST_F(kxFileConversionQueueTest, ReportsTheProgressOfSeveralImagesInOrder)
{
  kxFileConversionQueue queue;
  cRecorder recorder(queue);
  queue.Add(MakeJob(Converter(kxFakeConverter::Slow(0.2)), {"0.vxf", "1.vxf", "2.vxf", "3.vxf"}));
  ASSERT_TRUE(kxWaitUntil([&] { return recorder.HeardEveryEnd(); }));
  EXPECT_EQ(FilesIn(mOutputs), (std::set<std::string>{"0.vxf", "1.vxf", "2.vxf", "3.vxf"}));

  std::vector<int> reads;
  for (const kxJobInfo& job : recorder.Progress())
    reads.push_back(job.mReadProgress.GetProgress());
  EXPECT_TRUE(std::is_sorted(reads.begin(), reads.end()));
  // (100 k + p) / n: the second image at half way is (100 + 50) / 4.
  EXPECT_NE(std::find(reads.begin(), reads.end(), 37), reads.end());
  EXPECT_EQ(reads.back(), 100);
}

TEST_F(kxFileConversionQueueTest, CancelAtRandomMomentsEndsEveryJobOnceAndLeavesOnlyWholeImages)
{
  kxFileConversionQueue queue;
  queue.SetNumberOfThreads(2);
  cRecorder recorder(queue);
  const std::string converter = Converter(kxFakeConverter::Slow(0.3));
  const int count = 12;
  for (int i = 0; i < count; ++i)
    queue.Add(MakeJob(converter, {"j" + std::to_string(i) + "a.vxf", "j" + std::to_string(i) + "b.vxf"}));
  std::mt19937 random(20240618);
  std::uniform_int_distribution<int> pause(0, 400);
  while (!AllFinished(queue))
  {
    std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
    queue.CancelRunning();
  }

  EXPECT_TRUE(kxWaitUntil([&] { return recorder.HeardEveryEnd(); }));
  auto finals = recorder.CountFinals();
  EXPECT_EQ(finals.size(), static_cast<size_t>(count));
  for (const auto& [id, times] : finals)
    EXPECT_EQ(times, 1) << "job " << id;
  // The images written before a cancel stay.
  std::set<std::string> expected;
  for (const kxJobInfo& job : queue.GetJobs())
  {
    if (job.mStatus != kxJobInfo::StatusSucceeded)
      EXPECT_EQ(job.mErrorText, "conversion was cancelled");
    for (size_t image = 0; image < job.mImageProgress.size(); ++image)
      if (job.mImageProgress[image].mStatus == kxJobInfo::StatusSucceeded)
        expected.insert(job.mOutputFiles[image]);
  }
  std::set<std::string> present;
  for (const std::string& name : FilesIn(mOutputs))
    present.insert(mOutputs + name);
  EXPECT_EQ(present, expected);
}

// Taken back: the queued jobs and the running one that has written no
// image, in order. The running job whose first image is written keeps it
// and stays, ending as cancelled; its second image's temporary goes.
TEST_F(kxFileConversionQueueTest, CancelAndRemoveQueuedReturnsTheUnconvertedJobsInOrder)
{
  kxFileConversionQueue queue;
  queue.SetNumberOfThreads(2);
  cRecorder recorder(queue);
  const std::string done = Converter(kxFakeConverter::Succeed(), "done");
  const std::string hang = Converter(kxFakeConverter::Hang(), "hang");
  queue.Add(MakeJob(done, {"done.vxf"}));
  ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }));
  // The first image finishes, the second hangs with its temporary written.
  const std::string twoStep = Converter(
    "if r0.vxf\n" + kxFakeConverter::Succeed() + "else\n" + kxFakeConverter::Hang() + "end\n", "twostep");
  queue.Add(MakeJob(twoStep, {"r0.vxf", "r1.vxf"}));
  queue.Add(MakeJob(hang, {"h.vxf"}));
  queue.Add(MakeJob(hang, {"q.vxf"}));
  // done, r0, the temporaries of r1 and h
  ASSERT_TRUE(kxWaitUntil([&] { return FilesIn(mOutputs).size() == 4; }));
  const int changedBefore = recorder.mQueueChanged;

  auto returned = queue.CancelRunningAndRemoveQueued();
  ASSERT_EQ(returned.size(), 2u);
  EXPECT_EQ(returned[0].mOutputFiles[0], mOutputs + "h.vxf");
  EXPECT_EQ(returned[1].mOutputFiles[0], mOutputs + "q.vxf");
  for (const kxJobInfo& job : returned)
    EXPECT_EQ(job.mStatus, kxJobInfo::StatusReady);
  EXPECT_EQ(FilesIn(mOutputs), (std::set<std::string>{"done.vxf", "r0.vxf"}));
  const std::vector<kxJobInfo> kept = queue.GetJobs();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].mStatus, kxJobInfo::StatusSucceeded);
  EXPECT_EQ(kept[1].mStatus, kxJobInfo::StatusFailed);
  EXPECT_TRUE(kept[1].mCancelled);
  ASSERT_EQ(kept[1].mImageProgress.size(), 2u);
  EXPECT_EQ(kept[1].mImageProgress[0].mStatus, kxJobInfo::StatusSucceeded);
  EXPECT_EQ(kept[1].mImageProgress[1].mStatus, kxJobInfo::StatusFailed);
  // One final status each for the kept jobs, none for those taken back,
  // all told before the cancel returns.
  EXPECT_EQ(recorder.CountFinals(), (std::map<int64_t, int>{{kept[0].mJobId, 1}, {kept[1].mJobId, 1}}));
  EXPECT_EQ(recorder.mQueueChanged, changedBefore + 1);
  std::lock_guard<std::mutex> lock(recorder.mMutex);
  EXPECT_FALSE(recorder.mRunning.back());
}

TEST_F(kxFileConversionQueueTest, RemoveProcessedKeepsRunningAndWaitingJobs)
{
  kxFileConversionQueue queue;
  cRecorder recorder(queue);
  queue.SetNumberOfThreads(2);
  queue.Add(MakeJob(Converter(kxFakeConverter::Succeed(), "ok"), {"ok.vxf"}));
  queue.Add(MakeJob(Converter("error no\nexit 1\n", "bad"), {"bad.vxf"}));
  ASSERT_TRUE(kxWaitUntil([&] { return recorder.CountFinals().size() == 2; }));
  const std::string hang = Converter(kxFakeConverter::Hang(), "hang");
  queue.Add(MakeJob(hang, {"running.vxf"}));
  queue.SetNumberOfThreads(1);
  queue.Add(MakeJob(hang, {"waiting.vxf"}));
  ASSERT_TRUE(kxWaitUntil([&] { return FilesIn(mOutputs).size() == 2; })); // ok.vxf and a temporary

  queue.RemoveProcessed();
  auto jobs = queue.GetJobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].mStatus, kxJobInfo::StatusProcessing);
  EXPECT_EQ(jobs[1].mStatus, kxJobInfo::StatusReady);
  EXPECT_EQ(recorder.mQueueChanged, 1);
  queue.CancelRunningAndRemoveQueued();
}

TEST_F(kxFileConversionQueueTest, ShutdownDropsQueuedJobsEndsChildrenAndFallsSilent)
{
  auto queue = std::make_unique<kxFileConversionQueue>();
  cRecorder recorder(*queue);
  const std::string hang = Converter("file {out}.pid {pid}\n" + kxFakeConverter::Hang());
  for (const char* name : {"a.vxf", "b.vxf", "c.vxf"})
    queue->Add(MakeJob(hang, {name}));
  ASSERT_TRUE(
    kxWaitUntil([&] { return Exists(mOutputs + "a.vxf.pid") && FilesIn(mOutputs).size() == 2; }));
  const std::string pid = kxReadTestFile(mOutputs + "a.vxf.pid");
  ::unlink((mOutputs + "a.vxf.pid").c_str());

  queue->Shutdown();
  const size_t heard = recorder.CountAll();
  EXPECT_FALSE(Exists("/proc/" + pid.substr(0, pid.size() - 1))) << "child not reaped";
  EXPECT_TRUE(FilesIn(mOutputs).empty());
  auto jobs = queue->GetJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].mStatus, kxJobInfo::StatusFailed);
  queue->Add(MakeJob(hang, {"late.vxf"}));
  queue->CancelRunningAndRemoveQueued();
  queue->RemoveProcessed();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(recorder.CountAll(), heard);
  EXPECT_EQ(queue->GetJobs().size(), 0u);
  EXPECT_TRUE(FilesIn(mOutputs).empty());
}

// The process-wide queue stops at exit: the running child is ended and
// reaped, its temporary removed, and exit does not wait for the job.
TEST_F(kxFileConversionQueueTest, TheProcessQueueStopsAtExit)
{
  const std::string hang = Converter("file " + mFolder + "pid {pid}\n" + kxFakeConverter::Hang());
  EXPECT_EXIT(
    {
      kxFileConversionQueue::Init(nullptr, nullptr);
      kxFileConversionQueue* queue = kxFileConversionQueue::GetInstance();
      if (!queue || queue != kxFileConversionQueue::GetInstance())
        std::_Exit(2);
      queue->Add(MakeJob(hang, {"a.vxf"}));
      queue->Add(MakeJob(hang, {"b.vxf"}));
      if (!kxWaitUntil([&] { return FilesIn(mOutputs).size() == 1; }))
        std::_Exit(3);
      std::exit(0);
    },
    testing::ExitedWithCode(0), "");
  const std::string pid = kxReadTestFile(mFolder + "pid");
  ASSERT_FALSE(pid.empty());
  EXPECT_FALSE(Exists("/proc/" + pid.substr(0, pid.size() - 1)));
  EXPECT_TRUE(FilesIn(mOutputs).empty());
}

TEST_F(kxFileConversionQueueTest, EndsAConverterThatFallsSilent)
{
  kxFileConversionQueue queue(300ms);
  queue.Add(MakeJob(Converter(kxFakeConverter::Hang()), {"a.vxf"}));
  ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }));
  auto job = queue.GetJobs()[0];
  EXPECT_EQ(job.mStatus, kxJobInfo::StatusFailed);
  EXPECT_EQ(job.mErrorText, "converter sent nothing for 0.3 s");
  EXPECT_TRUE(FilesIn(mOutputs).empty());
}

TEST_F(kxFileConversionQueueTest, AFloodingConverterCostsOnlyChangedProgress)
{
  kxFileConversionQueue queue;
  cRecorder recorder(queue);
  queue.Add(
    MakeJob(Converter("repeat 200000 progress read=3 write=1\nrepeat 100000 noise\nlongline 3000000\n" +
                      kxFakeConverter::Succeed()),
            {"a.vxf"}));
  ASSERT_TRUE(kxWaitUntil([&] { return recorder.HeardEveryEnd(); }, 60s));
  EXPECT_EQ(queue.GetJobs()[0].mStatus, kxJobInfo::StatusSucceeded) << queue.GetJobs()[0].mErrorText;
  EXPECT_LT(recorder.Progress().size(), 10u);
}

TEST_F(kxFileConversionQueueTest, RefusesASecondJobWritingTheSameOutput)
{
  kxFileConversionQueue queue;
  queue.SetNumberOfThreads(2);
  cRecorder recorder(queue);
  const std::string slow = Converter(kxFakeConverter::Slow(0.5));
  queue.Add(MakeJob(slow, {"same.vxf"}));
  kxJobInfo second = MakeJob(slow, {"other.vxf"});
  // Another spelling of the same file.
  second.mOutputFiles.push_back(mOutputs + "./same.vxf");
  queue.Add(second);
  ASSERT_TRUE(kxWaitUntil([&] { return recorder.CountFinals().size() == 2; }));
  auto jobs = queue.GetJobs();
  EXPECT_EQ(jobs[0].mStatus, kxJobInfo::StatusSucceeded) << jobs[0].mErrorText;
  EXPECT_EQ(jobs[1].mStatus, kxJobInfo::StatusFailed);
  EXPECT_EQ(jobs[1].mErrorText,
            "output is being written by another conversion: " + mOutputs + "./same.vxf");
  EXPECT_EQ(FilesIn(mOutputs), std::set<std::string>{"same.vxf"});
}

// Another program's converter writes the name (its temporary is there, its
// process runs): the real converter refuses before it reads anything, and
// the row says why in the converter's words.
TEST_F(kxFileConversionQueueTest, ANameAnotherProcessWritesFailsAtOnceSayingSo)
{
  const std::string theirs = mOutputs + "same.vxf.part-" + std::to_string(::getpid());
  std::ofstream(theirs) << "another writer's";
  // The other converter's open of its temporary, with its lock.
  const int writer = ::open(theirs.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_TRUE(kxLockTemporary(writer));
  kxFileConversionQueue queue;
  queue.Add(MakeJob(KX_CONVERTER, {"same.vxf"}));
  ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }, 60s));
  const kxJobInfo job = queue.GetJobs()[0];
  EXPECT_EQ(job.mStatus, kxJobInfo::StatusFailed);
  EXPECT_EQ(job.mErrorText, "output is being written by another conversion: " + mOutputs + "same.vxf");
  EXPECT_EQ(job.mReadProgress.GetProgress(), 0);
  EXPECT_EQ(FilesIn(mOutputs), std::set<std::string>{"same.vxf.part-" + std::to_string(::getpid())});
  ::close(writer);
}

// What the free-name search asks: the outputs of queued and running jobs,
// however spelled, are taken until their job ends or is taken back.
TEST_F(kxFileConversionQueueTest, OutputsOfQueuedAndRunningJobsStayTakenUntilTheyEnd)
{
  kxFileConversionQueue queue;
  const std::string hang = Converter(kxFakeConverter::Hang(), "hang");
  const std::string succeed = Converter(kxFakeConverter::Succeed(), "succeed");
  const auto taken = [&](const std::vector<std::string>& names) {
    std::vector<bool> answers;
    for (const std::string& name : names)
      answers.push_back(queue.IsOutputPending(kxOutputName(mOutputs + name)));
    return answers;
  };
  queue.Add(MakeJob(hang, {"running.vxf"}));
  queue.Add(MakeJob(succeed, {"queued.vxf", "second.vxf"}));
  ASSERT_TRUE(
    kxWaitUntil([&] { return FilesIn(mOutputs).size() == 1; })); // the running child's temporary
  EXPECT_EQ(taken({"running.vxf", "queued.vxf", "./second.vxf", "other.vxf"}),
            (std::vector<bool>{true, true, true, false}));

  queue.CancelRunning();
  ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }));
  EXPECT_EQ(queue.GetJobs()[1].mStatus, kxJobInfo::StatusSucceeded) << queue.GetJobs()[1].mErrorText;
  EXPECT_EQ(taken({"running.vxf", "queued.vxf", "second.vxf"}), (std::vector<bool>{false, false, false}));

  queue.Add(MakeJob(hang, {"again.vxf"}));
  queue.Add(MakeJob(succeed, {"later.vxf"}));
  ASSERT_TRUE(kxWaitUntil([&] { return FilesIn(mOutputs).size() == 3; })); // and again.vxf's temporary
  queue.CancelRunningAndRemoveQueued();
  EXPECT_EQ(taken({"again.vxf", "later.vxf"}), (std::vector<bool>{false, false}));
}

// While it lives, every output name made waits until Release: a folder that
// is slow to resolve.
class cHeldResolution
{
public:
  cHeldResolution()
  {
    std::lock_guard<std::mutex> lock(sMutex);
    sHeld = true;
    sHeldResolutions = 0;
    kxOutputName::SetResolver(&Resolve);
  }
  ~cHeldResolution()
  {
    Release();
    kxOutputName::SetResolver(nullptr);
  }

  void Release()
  {
    std::lock_guard<std::mutex> lock(sMutex);
    sHeld = false;
    sReleased.notify_all();
  }
  static int HeldResolutions()
  {
    std::lock_guard<std::mutex> lock(sMutex);
    return sHeldResolutions;
  }

private:
  static bool Resolve(const kxString& folder, kxString& resolved)
  {
    {
      std::unique_lock<std::mutex> lock(sMutex);
      ++sHeldResolutions;
      sReleased.wait(lock, [] { return !sHeld; });
    }
    char buffer[PATH_MAX];
    if (!::realpath(folder.c_str(), buffer))
      return false;
    resolved = buffer;
    return true;
  }

  static inline std::mutex sMutex;
  static inline std::condition_variable sReleased;
  static inline bool sHeld = false;
  // Resolutions held up so far.
  static inline int sHeldResolutions = 0;
};

// The window asks for free names while a job starts: the queue resolves no
// path then, so however slow the job's folder, the answer does not wait.
TEST_F(kxFileConversionQueueTest, AnswersWhetherAnOutputIsTakenWhileAJobStarts)
{
  kxFileConversionQueue queue;
  cRecorder recorder(queue);
  const std::string hang = Converter(kxFakeConverter::Hang());
  queue.Add(MakeJob(hang, {"first.vxf"}));
  queue.Add(MakeJob(hang, {"second.vxf"}));
  const kxOutputName second(mOutputs + "second.vxf");
  ASSERT_TRUE(kxWaitUntil([&] { return FilesIn(mOutputs).size() == 1; })); // the first child's temporary

  cHeldResolution held;
  // The only worker ends the first job and starts the second.
  queue.CancelRunning();
  const auto secondStarted = [&] {
    for (const kxJobInfo& job : recorder.Progress())
      if (job.mOutputFiles == kxStringList{mOutputs + "second.vxf"} &&
          job.mStatus == kxJobInfo::StatusProcessing)
        return true;
    return false;
  };
  ASSERT_TRUE(kxWaitUntil([&] { return secondStarted() || held.HeldResolutions() > 0; }));
  auto answer = std::async(std::launch::async, [&] { return queue.IsOutputPending(second); });
  EXPECT_EQ(answer.wait_for(5s), std::future_status::ready);
  held.Release();
  EXPECT_TRUE(answer.get());
  EXPECT_EQ(held.HeldResolutions(), 0);
}

// While it lives, the jobs' removals of layout files wait until its
// Release: a slow disk. Other files go at once.
class cHeldLayoutRemoval
{
public:
  cHeldLayoutRemoval()
  {
    std::lock_guard<std::mutex> lock(sMutex);
    sHeld = true;
    sAt = false;
    kxConversionJob::SetRemover(&Remove);
  }
  ~cHeldLayoutRemoval()
  {
    Release();
    kxConversionJob::SetRemover(nullptr);
  }

  void Release()
  {
    std::lock_guard<std::mutex> lock(sMutex);
    sHeld = false;
    sChanged.notify_all();
  }
  static bool IsAtLayout()
  {
    std::lock_guard<std::mutex> lock(sMutex);
    return sAt;
  }

private:
  static void Remove(const kxString& file)
  {
    if (file.find("kxlayout-") != kxString::npos)
    {
      std::unique_lock<std::mutex> lock(sMutex);
      sAt = true;
      sChanged.wait(lock, [&] { return !sHeld; });
    }
    ::unlink(file.c_str());
  }

  static inline std::mutex sMutex;
  static inline std::condition_variable sChanged;
  static inline bool sHeld = false;
  static inline bool sAt = false;
};

// A job taken back after its child put its output in place, before the
// queue has recorded its end, keeps that output: it ends as succeeded and
// is not returned, and its name is free once it ended.
TEST_F(kxFileConversionQueueTest, ATakenBackJobWhoseOutputIsWrittenKeepsIt)
{
  kxFileConversionQueue queue;
  queue.SetNumberOfThreads(2);
  cRecorder recorder(queue);
  const kxOutputName doneName(mOutputs + "done.vxf");
  cHeldLayoutRemoval held;
  kxJobInfo done = MakeJob(Converter(kxFakeConverter::Succeed(), "succeed"), {"done.vxf"});
  // Its layout file goes after its child ended: holding that removal keeps
  // the job between its end and the queue's record of it.
  done.mFileSeriesLayouts = {"<FileSeriesLayout>1</FileSeriesLayout>"};
  queue.Add(done);
  queue.Add(MakeJob(Converter(kxFakeConverter::Hang(), "hang"), {"hang.vxf"}));
  ASSERT_TRUE(kxWaitUntil([&] { return held.IsAtLayout() && FilesIn(mOutputs).size() == 2; }))
    << "done.vxf and the hanging child's temporary";

  auto withdrawn = std::async(std::launch::async, [&] { return queue.CancelRunningAndRemoveQueued(); });
  // The hanging child's temporary goes once its cancel is set, which is
  // after the first job was taken back.
  EXPECT_TRUE(kxWaitUntil([&] { return FilesIn(mOutputs) == std::set<std::string>{"done.vxf"}; }));
  held.Release();

  const std::vector<kxJobInfo> jobs = withdrawn.get();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].mOutputFiles, kxStringList{mOutputs + "hang.vxf"});
  EXPECT_EQ(jobs[0].mStatus, kxJobInfo::StatusReady);
  EXPECT_EQ(FilesIn(mOutputs), std::set<std::string>{"done.vxf"});
  ASSERT_EQ(queue.GetJobs().size(), 1u);
  const kxJobInfo kept = queue.GetJobs()[0];
  EXPECT_EQ(kept.mStatus, kxJobInfo::StatusSucceeded) << kept.mErrorText;
  EXPECT_EQ(kept.mOutputFiles, kxStringList{mOutputs + "done.vxf"});
  EXPECT_EQ(recorder.CountFinals(), (std::map<int64_t, int>{{kept.mJobId, 1}}));
  EXPECT_FALSE(queue.IsOutputPending(doneName));
}

struct cForeignOutputRow
{
  const char* mName;
  // The file is there before the job is added; else it appears while the
  // child runs.
  bool mBeforeStart;
};

std::ostream& operator<<(std::ostream& stream, const cForeignOutputRow& row)
{
  return stream << row.mName;
}

class kxQueueForeignOutputTest : public kxFileConversionQueueTest,
                                 public testing::WithParamInterface<cForeignOutputRow>
{
};

// A file that another writer put under an output name, before the child
// starts (the user, after the name was chosen) or while it runs (another
// program window), is never replaced and never removed: the job fails with
// the reason, naming the image, and its other image stays written.
TEST_P(kxQueueForeignOutputTest, IsNeitherReplacedNorRemoved)
{
  const std::string theirs = mOutputs + "second.vxf";
  if (GetParam().mBeforeStart)
    std::ofstream(theirs) << "theirs\n";
  const std::string converter =
    Converter((GetParam().mBeforeStart ? std::string() : "if second.vxf\nfile {out} theirs\nend\n") +
              kxFakeConverter::Succeed());
  kxFileConversionQueue queue;
  queue.Add(MakeJob(converter, {"first.vxf", "second.vxf"}));
  ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }));

  const kxJobInfo job = queue.GetJobs()[0];
  EXPECT_EQ(job.mStatus, kxJobInfo::StatusFailed);
  EXPECT_EQ(job.mErrorText, "image 2 of 2: output exists: " + theirs);
  EXPECT_EQ(FilesIn(mOutputs), (std::set<std::string>{"first.vxf", "second.vxf"}));
  EXPECT_EQ(kxReadTestFile(theirs), "theirs\n");
}

INSTANTIATE_TEST_SUITE_P(Moments, kxQueueForeignOutputTest,
                         testing::Values(cForeignOutputRow{"before_the_child_starts", true},
                                         cForeignOutputRow{"while_the_child_runs", false}),
                         kxTestRowName());

struct cMovedFolderRow
{
  const char* mName;
  // The child's steps; {outputs} is the output folder, {folder} its parent.
  std::string mSteps;
  // The job's outputs; every child runs the same steps.
  std::vector<std::string> mNames = {"a.vxf"};
};

// `text` with each field replaced by its value, in the order given.
std::string ReplaceFields(std::string text,
                          const std::vector<std::pair<std::string, std::string>>& fields)
{
  for (const auto& [field, value] : fields)
    for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
      text.replace(at, field.size(), value);
  return text;
}

class kxQueueMovedFolderTest : public kxFileConversionQueueTest,
                               public testing::WithParamInterface<cMovedFolderRow>
{
};

// An output folder moved while its child runs receives the file where it
// now is: the job names it there, also when another folder has taken the
// old place or the child is killed once its file is there. The later images
// of the job follow the folder too.
TEST_P(kxQueueMovedFolderTest, NamesTheOutputWhereItsFolderWent)
{
  const std::string moved = mFolder + "moved";
  // Another folder with a file of the output's name, for the old place.
  ASSERT_EQ(::mkdir((mFolder + "other").c_str(), 0700), 0);
  std::ofstream(mFolder + "other/a.vxf") << "theirs\n";
  kxFileConversionQueue queue;
  queue.Add(MakeJob(
    Converter(ReplaceFields(GetParam().mSteps, {{"{outputs}", mOutputs.substr(0, mOutputs.size() - 1)},
                                                {"{folder}", mFolder}})),
    GetParam().mNames));
  ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }));

  const kxJobInfo job = queue.GetJobs()[0];
  EXPECT_EQ(job.mStatus, kxJobInfo::StatusSucceeded) << job.mErrorText;
  char* real = ::realpath(moved.c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  const std::string folder = std::string(real) + "/";
  ::free(real);
  std::vector<std::string> placed;
  for (const std::string& name : GetParam().mNames)
  {
    placed.push_back(folder + name);
    EXPECT_EQ(kxReadTestFile(placed.back()), "converted\n");
  }
  EXPECT_EQ(job.mOutputFiles, placed);
  EXPECT_EQ(job.mOutputPath, placed.front());
  // The other folder's file at the old place is not the job's.
  if (Exists(mOutputs))
    EXPECT_EQ(kxReadTestFile(mOutputs + "a.vxf"), "theirs\n");
}

INSTANTIATE_TEST_SUITE_P(
  Moves, kxQueueMovedFolderTest,
  testing::Values(
    cMovedFolderRow{"Moved",
                    "progress 0 0\nwrite converted\nrename {outputs} {folder}moved\nplace\ndone\n"},
    cMovedFolderRow{"OldPlaceTaken", "progress 0 0\nwrite converted\nrename {outputs} {folder}moved\n"
                                     "rename {folder}other {outputs}\nplace\ndone\n"},
    cMovedFolderRow{"KilledAfterRename",
                    "progress 0 0\nwrite converted\nrename {outputs} {folder}moved\nplace\nkill\n"},
    cMovedFolderRow{"MovedDuringTheFirstOfThreeImages",
                    "progress 0 0\nwrite converted\nif a.vxf\nrename {outputs} {folder}moved\nend\n"
                    "place\ndone\n",
                    {"a.vxf", "b.vxf", "c.vxf"}},
    cMovedFolderRow{"OldPlaceTakenDuringTheFirstOfThreeImages",
                    "progress 0 0\nwrite converted\nif a.vxf\nrename {outputs} {folder}moved\n"
                    "rename {folder}other {outputs}\nend\nplace\ndone\n",
                    {"a.vxf", "b.vxf", "c.vxf"}}),
  kxTestRowName());

struct cGoneFolderRow
{
  const char* mName;
  // Every child's steps; {outputs} is the output folder.
  std::string mSteps;
  std::vector<std::string> mNames;
  // The job's error; OUT stands for the output folder.
  std::string mError;
  // Per image: its state and its text, GONE standing for the folder's.
  std::vector<std::pair<int32_t, std::string>> mImages;
};

std::ostream& operator<<(std::ostream& stream, const cGoneFolderRow& row)
{
  return stream << row.mName;
}

class kxQueueGoneFolderTest : public kxFileConversionQueueTest,
                              public testing::WithParamInterface<cGoneFolderRow>
{
};

// An output folder removed while the job runs, or moved to another disk (a
// copy, then a removal), fails the job saying so and which images were
// written into it before that; no image is said to be anywhere there, and
// the later images start no child.
TEST_P(kxQueueGoneFolderTest, SaysWhichImagesWereWrittenBeforeTheFolderWent)
{
  const std::string outputs = mOutputs.substr(0, mOutputs.size() - 1);
  const auto expand = [&](const std::string& text) {
    return ReplaceFields(
      text, {{"GONE", "the output folder OUT was removed or moved to another disk while converting"},
             {"OUT", outputs}});
  };
  kxFileConversionQueue queue;
  queue.Add(
    MakeJob(Converter(ReplaceFields(GetParam().mSteps, {{"{outputs}", outputs}})), GetParam().mNames));
  ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }));

  const kxJobInfo job = queue.GetJobs()[0];
  EXPECT_FALSE(Exists(mOutputs));
  EXPECT_EQ(job.mStatus, kxJobInfo::StatusFailed);
  EXPECT_EQ(job.mErrorText, expand(GetParam().mError));
  EXPECT_TRUE(job.mOutputFolderGone);
  ASSERT_EQ(job.mImageProgress.size(), GetParam().mImages.size());
  for (size_t image = 0; image < GetParam().mImages.size(); ++image)
  {
    EXPECT_EQ(job.mImageProgress[image].mStatus, GetParam().mImages[image].first) << image;
    EXPECT_EQ(job.mImageProgress[image].mErrorText, expand(GetParam().mImages[image].second)) << image;
  }
  // Every child the job started: the images before the folder went, and
  // the one it went during.
  std::istringstream calls(kxReadTestFile(mFolder + "calls"));
  size_t children = 0;
  for (std::string call; std::getline(calls, call);)
    ++children;
  EXPECT_EQ(children, static_cast<size_t>(std::count_if(
                        GetParam().mImages.begin(), GetParam().mImages.end(),
                        [](const auto& image) { return image.first != kxJobInfo::StatusReady; })));
}

const char* const kWrittenThenGone = "its folder was removed or moved to another disk";

INSTANTIATE_TEST_SUITE_P(
  Moments, kxQueueGoneFolderTest,
  testing::Values(
    cGoneFolderRow{"AfterTheFirstImageWasPutInPlace",
                   "progress 0 0\nwrite converted\nplace\nif a.vxf\nremoveall {outputs}\nend\ndone\n",
                   {"a.vxf", "b.vxf", "c.vxf"},
                   "GONE; image 1 of 3 was written before that",
                   {{kxJobInfo::StatusSucceeded, kWrittenThenGone},
                    {kxJobInfo::StatusReady, "GONE"},
                    {kxJobInfo::StatusReady, "GONE"}}},
    cGoneFolderRow{"DuringTheSecondImage",
                   "progress 0 0\nwrite converted\nif b.vxf\nremoveall {outputs}\nend\nplace\ndone\n",
                   {"a.vxf", "b.vxf", "c.vxf"},
                   "GONE; image 1 of 3 was written before that",
                   {{kxJobInfo::StatusSucceeded, kWrittenThenGone},
                    {kxJobInfo::StatusFailed, "GONE"},
                    {kxJobInfo::StatusReady, "GONE"}}},
    // A removal takes the files first: the job finds the second image's
    // file gone while its folder still has its name, which the third
    // image's child then removes.
    cGoneFolderRow{"TheSecondImagesFileBeforeTheFolder",
                   "progress 0 0\nwrite converted\nif c.vxf\nremoveall {outputs}\nend\nplace\n"
                   "if b.vxf\nremoveall {out}\nend\ndone\n",
                   {"a.vxf", "b.vxf", "c.vxf"},
                   "GONE; images 1, 2 of 3 were written before that",
                   {{kxJobInfo::StatusSucceeded, kWrittenThenGone},
                    {kxJobInfo::StatusSucceeded, kWrittenThenGone},
                    {kxJobInfo::StatusFailed, "GONE"}}},
    cGoneFolderRow{"AfterTheLastImageWasPutInPlace",
                   "progress 0 0\nwrite converted\nplace\nif c.vxf\nremoveall {outputs}\nend\ndone\n",
                   {"a.vxf", "b.vxf", "c.vxf"},
                   "GONE; images 1, 2, 3 of 3 were written before that",
                   {{kxJobInfo::StatusSucceeded, kWrittenThenGone},
                    {kxJobInfo::StatusSucceeded, kWrittenThenGone},
                    {kxJobInfo::StatusSucceeded, kWrittenThenGone}}},
    cGoneFolderRow{"DuringTheOnlyImage",
                   "progress 0 0\nwrite converted\nremoveall {outputs}\nplace\ndone\n",
                   {"a.vxf"},
                   "GONE",
                   {{kxJobInfo::StatusFailed, "GONE"}}}),
  kxTestRowName());

struct cLateFailureRow
{
  const char* mName;
  // Every child's steps, each after writing its complete temporary and
  // reporting progress.
  const char* mSteps;
  // How the failure reads.
  const char* mFailure;
};

std::ostream& operator<<(std::ostream& stream, const cLateFailureRow& row)
{
  return stream << row.mName;
}

class kxQueueLateFailureTest : public kxFileConversionQueueTest,
                               public testing::WithParamInterface<cLateFailureRow>
{
};

// A child that fails once its complete file is under the output's name (an
// allocation after the rename, a kill) has written it: the file stays, the
// image counts as written and the failure is a warning of the job, whether
// the child reported the file first or not (the job has seen its temporary
// then: each child waits until the job has its progress line).
TEST_P(kxQueueLateFailureTest, KeepsTheOutputAsWritten)
{
  kxFileConversionQueue queue;
  queue.Add(
    MakeJob(Converter("progress 0 0\nwrite converted\nprogress 50 40\nif a.vxf\nwaitfor " + mFolder +
                      " .seen 1\nelse\nwaitfor " + mFolder + " .seen 2\nend\n" + GetParam().mSteps),
            {"a.vxf", "b.vxf"}));
  for (size_t image = 0; image < 2; ++image)
  {
    ASSERT_TRUE(kxWaitUntil([&] {
      const kxJobInfo job = queue.GetJobs()[0];
      return job.mImageProgress.size() > image && job.mImageProgress[image].mWrite == 40;
    }));
    std::ofstream(mFolder + std::to_string(image) + ".seen");
  }
  ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }));

  const kxJobInfo job = queue.GetJobs()[0];
  EXPECT_EQ(job.mStatus, kxJobInfo::StatusSucceeded) << job.mErrorText;
  EXPECT_EQ(FilesIn(mOutputs), (std::set<std::string>{"a.vxf", "b.vxf"}));
  for (const char* name : {"a.vxf", "b.vxf"})
    EXPECT_EQ(kxReadTestFile(mOutputs + name), "converted\n") << name;
  EXPECT_EQ(job.mOutputFiles, (kxStringList{mOutputs + "a.vxf", mOutputs + "b.vxf"}));
  const std::string failure = GetParam().mFailure;
  EXPECT_EQ(job.mWarnings,
            (kxStringList{
              "the output of image 1 of 2 was written whole before its converter failed: " + failure,
              "the output of image 2 of 2 was written whole before its converter failed: " + failure}));
}

INSTANTIATE_TEST_SUITE_P(
  Failures, kxQueueLateFailureTest,
  testing::Values(
    cLateFailureRow{"AnErrorAfterItsReport", "place\nerror out of memory\nexit 1\n", "out of memory"},
    cLateFailureRow{"KilledAfterItsReport", "place\nkill\n", "converter was killed by signal 9 (Killed)"},
    cLateFailureRow{"AnErrorBeforeItsReport",
                    "rename {out}.part-{pid} {out}\nerror out of memory\nexit 1\n", "out of memory"}),
  kxTestRowName());

struct cHandedTextRow
{
  const char* mName;
  // The child's error; {outdir} is the folder it was handed.
  const char* mError;
  // What the job says; OUT stands for the output folder, HANDED for the
  // handed one.
  const char* mShown;
};

std::ostream& operator<<(std::ostream& stream, const cHandedTextRow& row)
{
  return stream << row.mName;
}

class kxQueueHandedTextTest : public kxFileConversionQueueTest,
                              public testing::WithParamInterface<cHandedTextRow>
{
};

// A child's text names the folder it was handed through the job's
// descriptor; the job names the folder as the user knows it, the folder
// itself as well as the paths in it.
TEST_P(kxQueueHandedTextTest, NamesTheFolderAsTheUserKnowsIt)
{
  kxFileConversionQueue queue;
  queue.Add(MakeJob(Converter(std::string("progress 0 0\nerror ") + GetParam().mError + "\nexit 1\n"),
                    {"a.vxf"}));
  ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }));

  std::smatch handed;
  const std::string calls = kxReadTestFile(mFolder + "calls");
  ASSERT_TRUE(std::regex_search(calls, handed, std::regex(" -o (/proc/[0-9]+/fd/[0-9]+)/a.vxf ")))
    << calls;
  EXPECT_EQ(queue.GetJobs()[0].mErrorText,
            ReplaceFields(GetParam().mShown,
                          {{"OUT", mOutputs.substr(0, mOutputs.size() - 1)}, {"HANDED", handed[1]}}));
}

INSTANTIATE_TEST_SUITE_P(
  Texts, kxQueueHandedTextTest,
  testing::Values(cHandedTextRow{"TheFolderItself", "not enough free space in {outdir}: 0 B are free",
                                 "not enough free space in OUT: 0 B are free"},
                  cHandedTextRow{"TheFolderAtTheEnd", "cannot sync {outdir}", "cannot sync OUT"},
                  cHandedTextRow{"AFileInIt", "cannot create {outdir}/a.vxf.part-1: no space",
                                 "cannot create OUT/a.vxf.part-1: no space"},
                  cHandedTextRow{"AnotherDescriptorThatBeginsAlike", "{outdir}7 is not {outdir}",
                                 "HANDED7 is not OUT"}),
  kxTestRowName());

// The real converter refuses a full disk before it writes, naming the
// output folder: the job and the converter's log name it as the user
// knows it.
TEST_F(kxFileConversionQueueTest, AFullDiskIsSaidOfTheOutputFolderAsTheUserKnowsIt)
{
  const std::string input = kxTestSandbox::GetTestDataFolder() + "tiff/basic/minisblack-1c-16b.tiff";
  if (!Exists(input))
    GTEST_SKIP() << "no test images";
  kxTestUser::RunOnFullFileSystem(mOutputs, [&] {
    kxFileConversionQueue queue;
    kxJobInfo job = MakeJob(KX_CONVERTER, {"real.vxf"});
    job.mInputPath = input;
    job.mLogFilePath = mFolder + "convert.log";
    queue.Add(job);
    ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }, 60s));
    const std::string error = queue.GetJobs()[0].mErrorText;
    EXPECT_EQ(error.rfind("not enough free space in " + mOutputs.substr(0, mOutputs.size() - 1) +
                            ": the output needs at least ",
                          0),
              0u)
      << error;
    const std::string log = kxReadTestFile(job.mLogFilePath);
    EXPECT_NE(log.find(" ERROR " + error + "\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("/proc/"), std::string::npos) << log;
  });
}

// Holds every converter child of a job, once started, until the test opens
// the gate: the moment between the job's handing an image over and the
// converter's opening of its output folder, about 0.2 s for the real one,
// into which a user's move of the folder can fall. The child of OUTPUT
// name `renameHeld` is held once more, just before it renames its complete
// temporary into place (kxRenameGate).
class cChildGate
{
public:
  explicit cChildGate(const std::string& folder) : mFolder(folder + "gate/"), mFifo(mFolder + "fifo")
  {
    EXPECT_EQ(::mkdir(mFolder.c_str(), 0700), 0);
    EXPECT_EQ(::mkfifo(mFifo.c_str(), 0600), 0);
    EXPECT_EQ(::mkfifo((mFolder + "rename").c_str(), 0600), 0);
  }
  ~cChildGate()
  {
    // A child yet to come, or one that waits, passes.
    for (const std::string& fifo : {mFifo, mFolder + "rename"})
    {
      const int end = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
      ::unlink(fifo.c_str());
      if (end >= 0)
        ::close(end);
    }
  }

  // A converter that runs `converter` behind the gate.
  std::string Wrap(const std::string& converter, const std::string& renameHeld = "") const
  {
    const std::string script = mFolder + "convert.sh";
    std::ofstream text(script);
    text << "#!/bin/sh\n: > \"" << mFolder << "waiting.$$\"\ncat \"" << mFifo << "\" > /dev/null\n";
    if (!renameHeld.empty())
      text << "case \"$*\" in *\"/" << renameHeld << " \"*) export LD_PRELOAD=\""
           << KX_RENAME_GATE_LIBRARY << "\" KX_RENAME_GATE=\"" << mFolder << "rename\";; esac\n";
    text << "exec \"" << converter << "\" \"$@\"\n";
    text.close();
    ::chmod(script.c_str(), 0700);
    return script;
  }

  // Waits until `count` children have come to the gate.
  bool WaitForChildren(size_t count) const
  {
    return kxWaitUntil(
      [&] {
        const std::set<std::string> names = FilesIn(mFolder);
        return static_cast<size_t>(std::count_if(
                 names.begin(), names.end(),
                 [](const std::string& name) { return name.rfind("waiting.", 0) == 0; })) == count;
      },
      60s);
  }

  // Lets the child that waits go on: it waits for a writer of the FIFO,
  // and reads its end once the writer closes it.
  void Open() const
  {
    const int end = ::open(mFifo.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_GE(end, 0);
    ::close(end);
  }

private:
  const std::string mFolder;
  const std::string mFifo;
};

std::string RealPath(const std::string& path)
{
  char* real = ::realpath(path.c_str(), nullptr);
  EXPECT_NE(real, nullptr) << path;
  const std::string text = real ? real : "";
  ::free(real);
  return text;
}

bool IsVxfFile(const std::string& path)
{
  return kxReadTestFile(path).compare(0, 8, "\x89HDF\r\n\x1a\n", 8) == 0;
}

// Whether a notification of job `id` said that it waits for free space.
bool HasWaitedForSpace(const cRecorder& recorder, int64_t id)
{
  const std::vector<kxJobInfo> progress = recorder.Progress();
  return std::any_of(progress.begin(), progress.end(),
                     [id](const kxJobInfo& job) { return job.mJobId == id && job.mWaitingForSpace; });
}

// A fake converter that leaves its temporary and ends for want of room.
std::string OutOfRoom()
{
  return "progress 0 0\nwrite partial\nerror not enough free space in {outdir}: 0 bytes are free\nexit " +
         std::to_string(kxConverterProtocol::kExitNoSpace) + "\n";
}

// Alone on its file system, a child out of room has nobody to wait for:
// its image fails at once, run once.
TEST_F(kxFileConversionQueueTest, AnImageOutOfRoomAloneFailsAtOnce)
{
  kxFileConversionQueue queue;
  queue.Add(MakeJob(Converter(OutOfRoom()), {"a.vxf"}));
  ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }, 60s));
  const kxJobInfo job = queue.GetJobs()[0];
  EXPECT_EQ(job.mStatus, kxJobInfo::StatusFailed);
  EXPECT_EQ(job.mErrorText,
            "not enough free space in " + mOutputs.substr(0, mOutputs.size() - 1) + ": 0 bytes are free");
  EXPECT_FALSE(job.mWaitedForSpace);
  const std::string calls = kxReadTestFile(mFolder + "calls");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), 1) << calls;
  EXPECT_TRUE(FilesIn(mOutputs).empty());
}

// A child out of room on another file system than the other children's
// took no room of theirs: its image fails at once, and they keep going.
TEST_F(kxFileConversionQueueTest, AnImageOutOfRoomOnAnotherDiskThanTheOthersFailsAtOnce)
{
  const std::string other = mFolder + "other/";
  ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
  kxTestUser::RunOnSmallFileSystem(other, "1m", [&] {
    kxFileConversionQueue queue;
    queue.SetNumberOfThreads(2);
    cRecorder recorder(queue);
    queue.Add(MakeJob(Converter(kxFakeConverter::Hang(), "hang"), {"hang.vxf"}));
    ASSERT_TRUE(kxWaitUntil([&] { return FilesIn(mOutputs).size() == 1; }, 60s));
    kxJobInfo room = MakeJob(Converter(OutOfRoom()), {});
    room.mOutputFiles = {other + "room.vxf"};
    room.mOutputPath = room.mOutputFiles.front();
    queue.Add(room);
    ASSERT_TRUE(kxWaitUntil([&] { return queue.GetJobs()[1].mStatus == kxJobInfo::StatusFailed; }, 60s));
    room = queue.GetJobs()[1];
    EXPECT_EQ(room.mErrorText,
              "not enough free space in " + other.substr(0, other.size() - 1) + ": 0 bytes are free");
    EXPECT_FALSE(HasWaitedForSpace(recorder, room.mJobId) || room.mWaitedForSpace);
    EXPECT_EQ(queue.GetJobs()[0].mStatus, kxJobInfo::StatusProcessing);
    queue.CancelRunning();
    ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }, 60s));
  });
}

// An image out of room beside another child waits for it; a cancel ends
// the wait, the image failed as it ran once, and nothing is left.
TEST_F(kxFileConversionQueueTest, ACancelEndsTheWaitForFreeSpace)
{
  kxFileConversionQueue queue;
  queue.SetNumberOfThreads(2);
  cRecorder recorder(queue);
  queue.Add(MakeJob(Converter(kxFakeConverter::Hang(), "hang"), {"hang.vxf"}));
  ASSERT_TRUE(kxWaitUntil([&] { return FilesIn(mOutputs).size() == 1; }, 60s));
  queue.Add(MakeJob(Converter(OutOfRoom()), {"room.vxf"}));
  const int64_t waiting = queue.GetJobs()[1].mJobId;
  ASSERT_TRUE(kxWaitUntil([&] { return HasWaitedForSpace(recorder, waiting); }, 60s));
  EXPECT_EQ(queue.GetJobs()[1].mStatus, kxJobInfo::StatusProcessing);
  queue.CancelRunning();
  ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }, 60s));
  for (const kxJobInfo& job : queue.GetJobs())
  {
    EXPECT_TRUE(job.mCancelled) << job.mOutputPath;
    EXPECT_FALSE(job.mWaitingForSpace || job.mWaitedForSpace) << job.mOutputPath;
  }
  // Its child ran once: not "cancelled before start".
  const kxJobInfo::cImageProgress image = queue.GetJobs()[1].mImageProgress.at(0);
  EXPECT_EQ(image.mStatus, kxJobInfo::StatusFailed);
  EXPECT_EQ(image.mErrorText, "cancelled while it waited for free space");
  EXPECT_TRUE(FilesIn(mOutputs).empty());
}

// A job of two images whose second runs out of room beside another job's
// child: the other keeps going, the first image stays written, and the
// second waits for the other to end, then runs once more, alone there.
TEST_F(kxFileConversionQueueTest, ALaterImageOutOfRoomBesideAnotherJobRunsOnceMoreAfterIt)
{
  kxFileConversionQueue queue;
  queue.SetNumberOfThreads(2);
  cRecorder recorder(queue);
  queue.Add(MakeJob(
    Converter("progress 0 0\nwrite partial\nwaitfor {outdir} .go 1\n" + kxFakeConverter::Succeed(),
              "other"),
    {"other.vxf"}));
  ASSERT_TRUE(kxWaitUntil([&] { return FilesIn(mOutputs).size() == 1; }, 60s));
  queue.Add(MakeJob(
    Converter("if b.vxf\n" + OutOfRoom() + "else\n" + kxFakeConverter::Succeed() + "end\n", "scenes"),
    {"a.vxf", "b.vxf"}));
  const int64_t waiting = queue.GetJobs()[1].mJobId;
  ASSERT_TRUE(kxWaitUntil([&] { return HasWaitedForSpace(recorder, waiting); }, 60s));
  std::ofstream(mOutputs + "now.go").close();
  ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }, 60s));

  const std::vector<kxJobInfo> jobs = queue.GetJobs();
  EXPECT_EQ(jobs[0].mStatus, kxJobInfo::StatusSucceeded) << jobs[0].mErrorText;
  EXPECT_FALSE(jobs[0].mWaitedForSpace);
  const kxJobInfo& scenes = jobs[1];
  EXPECT_EQ(scenes.mStatus, kxJobInfo::StatusFailed);
  EXPECT_TRUE(scenes.mWaitedForSpace);
  EXPECT_FALSE(scenes.mWaitingForSpace);
  ASSERT_EQ(scenes.mImageProgress.size(), 2u);
  EXPECT_EQ(scenes.mImageProgress[0].mStatus, kxJobInfo::StatusSucceeded);
  EXPECT_EQ(scenes.mImageProgress[1].mStatus, kxJobInfo::StatusFailed);
  const std::string outOfRoom =
    "not enough free space in " + mOutputs.substr(0, mOutputs.size() - 1) + ": 0 bytes are free";
  EXPECT_EQ(scenes.mImageProgress[1].mErrorText, outOfRoom);
  EXPECT_EQ(scenes.mErrorText, "image 2 of 2: " + outOfRoom);
  // Image 1 ran once, image 2 twice.
  std::istringstream calls(kxReadTestFile(mFolder + "calls"));
  std::map<std::string, int> runs;
  for (std::string call; std::getline(calls, call);)
    for (const char* name : {"a.vxf", "b.vxf"})
      if (call.find(std::string("/") + name) != std::string::npos)
        ++runs[name];
  EXPECT_EQ(runs, (std::map<std::string, int>{{"a.vxf", 1}, {"b.vxf", 2}}));
  EXPECT_EQ(FilesIn(mOutputs), (std::set<std::string>{"a.vxf", "now.go", "other.vxf"}));
}

// A real conversion into a small file system fails for want of room while
// another one's complete temporary fills it (held before its rename by
// kxRenameGate, which ends in "output exists"): it waits for that one to
// end and its temporary to go, then converts alone, and says it waited.
TEST_F(kxFileConversionQueueTest, ARealImageOutOfRoomBesideAnotherConvertsOnceItHasEnded)
{
  // Raw: 5.3 MiB of output, and 0.6 MiB, into 5.7 MiB.
  const auto write = [](const std::string& path, uint32_t side, uint32_t pages) {
    kxTestTiffWriter tiff;
    tiff.mWidth = tiff.mHeight = side;
    tiff.mPages = pages;
    tiff.mBits = 16;
    tiff.mRowsPerStrip = 64;
    tiff.Write(path);
  };
  write(mFolder + "large.tif", 1024, 2);
  write(mFolder + "small.tif", 512, 1);
  const std::string renameGate = mFolder + "rename";
  ASSERT_EQ(::mkfifo(renameGate.c_str(), 0600), 0);
  const std::string outputs = mOutputs.substr(0, mOutputs.size() - 1);
  const auto wrap = [&](const std::string& name, const std::string& before) {
    const std::string script = mFolder + name;
    std::ofstream(script) << "#!/bin/sh\n" << before << "exec \"" << KX_CONVERTER << "\" \"$@\"\n";
    ::chmod(script.c_str(), 0700);
    return script;
  };
  kxJobInfo large =
    MakeJob(wrap("large.sh", "export LD_PRELOAD=\"" KX_RENAME_GATE_LIBRARY "\" KX_RENAME_GATE=\"" +
                               renameGate + "\"\n"),
            {"large.vxf"});
  large.mInputPath = mFolder + "large.tif";
  // Its first run starts once the large one's temporary leaves it less
  // room than it needs.
  const std::string first = mFolder + "first";
  kxJobInfo small =
    MakeJob(wrap("small.sh", "[ -e " + first + " ] || while [ \"$(df -k --output=avail " + outputs +
                               " | tail -n 1)\" -gt 450 ]; do sleep 0.02; done\n: > " + first + "\n"),
            {"small.vxf"});
  small.mInputPath = mFolder + "small.tif";
  for (kxJobInfo* job : {&large, &small})
    job->mCompression = 0;

  kxTestUser::RunOnSmallFileSystem(mOutputs, "5800k", [&] {
    kxFileConversionQueue queue;
    queue.SetNumberOfThreads(2);
    cRecorder recorder(queue);
    queue.Add(large);
    queue.Add(small);
    const int64_t waiting = queue.GetJobs()[1].mJobId;
    ASSERT_TRUE(kxWaitUntil([&] { return HasWaitedForSpace(recorder, waiting); }, 60s));
    // The large one's rename finds a file in its place and fails.
    std::ofstream(mOutputs + "large.vxf").close();
    const int gate = ::open(renameGate.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(gate, 0);
    ::close(gate);
    ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }, 60s));
    const std::vector<kxJobInfo> jobs = queue.GetJobs();
    EXPECT_EQ(jobs[0].mStatus, kxJobInfo::StatusFailed);
    EXPECT_EQ(jobs[0].mErrorText, "output exists: " + mOutputs + "large.vxf");
    EXPECT_FALSE(jobs[0].mWaitedForSpace);
    EXPECT_EQ(jobs[1].mStatus, kxJobInfo::StatusSucceeded) << jobs[1].mErrorText;
    EXPECT_TRUE(jobs[1].mWaitedForSpace);
    EXPECT_FALSE(jobs[1].mWaitingForSpace);
    EXPECT_TRUE(IsVxfFile(mOutputs + "small.vxf"));
    EXPECT_EQ(FilesIn(mOutputs), (std::set<std::string>{"large.vxf", "small.vxf"}));
  });
}

// A job of the real converter over the three images of a file, behind the
// child gate.
kxJobInfo MakeGatedJob(const kxJobInfo& made, const std::string& input)
{
  kxJobInfo job = made;
  job.mInputPath = input;
  job.mImageDescriptors.resize(3);
  for (int image = 0; image < 3; ++image)
    job.mImageDescriptors[image].mImageIndex = image;
  return job;
}

std::string ThreeImages()
{
  return kxTestSandbox::GetTestDataFolder() + "lif/LeicaLASX_wavelength-sweep_example.lif";
}

// The folder is moved each time the job has handed an image's child the
// folder and the converter has yet to open it: every image goes into the
// folder the job holds, and the job and the converter's log name each
// output where it is at the end. The log numbers the images as the job's
// row does.
TEST_F(kxFileConversionQueueTest, AFolderMovedAtEveryImageOfARealConversionReceivesEachImage)
{
  if (!Exists(ThreeImages()))
    GTEST_SKIP() << "no test images";
  const cChildGate gate(mFolder);
  kxJobInfo job =
    MakeGatedJob(MakeJob(gate.Wrap(KX_CONVERTER), {"a.vxf", "b.vxf", "c.vxf"}), ThreeImages());
  job.mLogFilePath = mFolder + "convert.log";
  kxFileConversionQueue queue;
  queue.Add(job);
  std::string at = mOutputs.substr(0, mOutputs.size() - 1);
  for (size_t image = 0; image < 3; ++image)
  {
    ASSERT_TRUE(gate.WaitForChildren(image + 1));
    const std::string moved = mFolder + "moved" + std::to_string(image);
    ASSERT_EQ(::rename(at.c_str(), moved.c_str()), 0);
    at = moved;
    gate.Open();
  }
  ASSERT_TRUE(kxWaitUntil([&] { return AllFinished(queue); }, 120s));

  const kxJobInfo ended = queue.GetJobs()[0];
  EXPECT_EQ(ended.mStatus, kxJobInfo::StatusSucceeded) << ended.mErrorText;
  EXPECT_EQ(FilesIn(at), (std::set<std::string>{"a.vxf", "b.vxf", "c.vxf"}));
  const std::string folder = RealPath(at) + "/";
  EXPECT_EQ(ended.mOutputFiles, (kxStringList{folder + "a.vxf", folder + "b.vxf", folder + "c.vxf"}));
  EXPECT_EQ(ended.mOutputPath, folder + "a.vxf");
  for (const std::string& output : ended.mOutputFiles)
    EXPECT_TRUE(IsVxfFile(output)) << output;
  // The log says where each file went when it was put in place.
  const std::string log = kxReadTestFile(job.mLogFilePath);
  for (const char* placed : {"moved0/a.vxf", "moved1/b.vxf", "moved2/c.vxf"})
    EXPECT_NE(log.find("INFO output in place: " + RealPath(mFolder) + "/" + placed + "\n"),
              std::string::npos)
      << log;
  for (const char* image : {"1", "2", "3"})
    EXPECT_NE(log.find("INFO converting " + ThreeImages() + " image " + image + " of 3 to "),
              std::string::npos)
      << log;
  EXPECT_EQ(log.find("/proc/"), std::string::npos) << log;
}

// Cancel All while the second of three images is being written (its
// temporary complete, held before its rename): the first image stays where
// it was written and the job stays in the queue saying which images it
// wrote; the second image's temporary goes and the third never starts.
TEST_F(kxFileConversionQueueTest, CancelAllDuringAnImageKeepsTheImagesFinishedBefore)
{
  if (!Exists(ThreeImages()))
    GTEST_SKIP() << "no test images";
  const cChildGate gate(mFolder);
  kxFileConversionQueue queue;
  cRecorder recorder(queue);
  queue.Add(
    MakeGatedJob(MakeJob(gate.Wrap(KX_CONVERTER, "b.vxf"), {"a.vxf", "b.vxf", "c.vxf"}), ThreeImages()));
  ASSERT_TRUE(gate.WaitForChildren(1));
  gate.Open();
  ASSERT_TRUE(gate.WaitForChildren(2));
  gate.Open();
  ASSERT_TRUE(kxWaitUntil([&] { return FilesIn(mOutputs).size() == 2; }, 60s))
    << "a.vxf and the temporary of b.vxf";

  EXPECT_TRUE(queue.CancelRunningAndRemoveQueued().empty());
  EXPECT_EQ(FilesIn(mOutputs), std::set<std::string>{"a.vxf"});
  EXPECT_TRUE(IsVxfFile(mOutputs + "a.vxf"));
  ASSERT_EQ(queue.GetJobs().size(), 1u);
  const kxJobInfo ended = queue.GetJobs()[0];
  EXPECT_EQ(ended.mStatus, kxJobInfo::StatusFailed);
  EXPECT_TRUE(ended.mCancelled);
  EXPECT_EQ(ended.mErrorText, "conversion was cancelled");
  EXPECT_EQ(ended.mOutputFiles[0], mOutputs + "a.vxf");
  ASSERT_EQ(ended.mImageProgress.size(), 3u);
  EXPECT_EQ(ended.mImageProgress[0].mStatus, kxJobInfo::StatusSucceeded);
  EXPECT_EQ(ended.mImageProgress[1].mStatus, kxJobInfo::StatusFailed);
  EXPECT_EQ(ended.mImageProgress[1].mErrorText, "conversion was cancelled");
  EXPECT_EQ(ended.mImageProgress[2].mStatus, kxJobInfo::StatusReady);
  EXPECT_EQ(ended.mImageProgress[2].mErrorText, "cancelled before it started");
  EXPECT_EQ(recorder.CountFinals(), (std::map<int64_t, int>{{ended.mJobId, 1}}));
  EXPECT_FALSE(queue.IsOutputPending(kxOutputName(mOutputs + "a.vxf")));
}

// The layout files that a killed run left in the temporary folder go at the
// next start; nothing that a running process, another user or a link holds.
TEST_F(kxFileConversionQueueTest, RemovesTheLayoutFilesOfKilledRuns)
{
  const pid_t gone = kxGetGoneProcessId();
  ASSERT_GT(gone, 0);
  const char* folder = std::getenv("TMPDIR");
  ASSERT_NE(folder, nullptr);
  const std::string tmp = std::string(folder) + "/";
  const std::string dead = "kxlayout-" + std::to_string(gone) + "-";
  const std::string target = mFolder + "target.xml";
  std::ofstream(target) << "kept";
  std::map<std::string, bool> removed = {
    {dead + "3-0-0.xml", true},
    {dead + "3-1-7.xml", true},
    {"kxlayout-" + std::to_string(::getpid()) + "-1-0-0.xml", false},
    {"kxlayout-" + std::to_string(::getppid()) + "-1-0-0.xml", false},
    {"kxlayout-x" + std::to_string(gone) + "-1-0-0.xml", false},
    {dead + "4-0-0.txt", false},
    {dead + "link.xml", false},
  };
  for (const auto& [name, expected] : removed)
    if (name != dead + "link.xml")
      std::ofstream(tmp + name) << "<FileSeriesLayout/>";
  ASSERT_EQ(::symlink(target.c_str(), (tmp + dead + "link.xml").c_str()), 0);
  if (::geteuid() == 0)
  {
    const std::string foreign = dead + "5-0-0.xml";
    std::ofstream(tmp + foreign) << "<FileSeriesLayout/>";
    ASSERT_EQ(::chown((tmp + foreign).c_str(), kxTestUser::kNobody, kxTestUser::kNobody), 0);
    removed[foreign] = false;
  }

  kxConversionJob::RemoveLeftLayoutFiles();
  for (const auto& [name, expected] : removed)
  {
    EXPECT_EQ(!Exists(tmp + name), expected) << name;
    ::unlink((tmp + name).c_str());
  }
  EXPECT_EQ(kxReadTestFile(target), "kept");
}

// An observer that detaches in its destructor while workers notify: no call
// may reach it once it is gone.
TEST_F(kxFileConversionQueueTest, ObserversComeAndGoWhileJobsRun)
{
  struct cShortLived : kxObserver
  {
    explicit cShortLived(kxSubject* subject) { AttachSubject(subject); }
    ~cShortLived() override
    {
      DetachAll();
      mAlive = false;
    }
    void OnUpdate(kxSubject*) override
    {
      EXPECT_TRUE(mAlive);
      mCalls.push_back(1);
    }
    std::atomic<bool> mAlive{true};
    std::vector<int> mCalls;
  };
  kxFileConversionQueue queue;
  queue.SetNumberOfThreads(4);
  const std::string converter = Converter(kxFakeConverter::Slow(0.2));
  for (int i = 0; i < 8; ++i)
    queue.Add(MakeJob(converter, {std::to_string(i) + ".vxf"}));
  while (!AllFinished(queue))
  {
    auto observer = std::make_unique<cShortLived>(queue.GetSubjectProgress());
    auto running = std::make_unique<cShortLived>(queue.GetProgressRunningSubject());
    std::this_thread::sleep_for(1ms);
  }
}
} // namespace
