// The conversion queue against a small disk, for space-stop-bench.sh.
//
// kxSpaceStopBench stop CONVERTER FOLDER INPUT [RUNS [CODE]]
//   How long a conversion that cannot fit into FOLDER takes to fail: the
//   converter alone (started through the process runner, as the queue
//   starts it, with its own thread count) against the queue with as many
//   workers as the machine has cores (the program's default), from Add to
//   the job's failed notification, at compression CODE (the default code
//   without). Prints each run and the medians.
// kxSpaceStopBench beside CONVERTER FOLDER LARGE SMALL [RUNS]
//   LARGE and SMALL converted side by side into FOLDER through the queue:
//   how often SMALL, which fits alone, is not written, and how often it
//   waited for free space.
// kxSpaceStopBench window FOLDER INPUT [RUNS]
//   The same stop in the program's window: its application object and main
//   window (QT_QPA_PLATFORM=offscreen, inside a throw-away HOME, next to
//   the converter in bin/), INPUT listed and Start All into FOLDER, until
//   its queue row says "File failed.": when the queue told the failure and
//   when the row showed it, from Start All.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include "kxBenchApplication.h"
#include "kxCompressionAlgorithm.h"
#include "kxConverterProtocol.h"
#include "kxFileConversionQueue.h"
#include "kxFileConversionQueueModelQt.h"
#include "kxFileConversionQueueQt.h"
#include "kxObserver.h"
#include "kxProcessRunner.h"
#include "kxVoximaFileConverterApplicationQt.h"
#include "kxVoximaFileConverterMainWindowQt.h"

namespace
{
using cClock = std::chrono::steady_clock;

double Seconds(cClock::time_point start)
{
  return std::chrono::duration<double>(cClock::now() - start).count();
}

double Median(std::vector<double> values)
{
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Waits for the final notifications of the queue's jobs.
class cFinalWait : public kxObserver
{
public:
  cFinalWait(kxFileConversionQueue& queue, std::size_t jobs) : mQueue(queue), mJobs(jobs)
  {
    AttachSubject(queue.GetSubjectProgress());
  }
  ~cFinalWait() override { DetachAll(); }

  void OnUpdate(kxSubject*) override
  {
    const kxJobInfo job = mQueue.GetSubjectProgress()->GetJobInfo();
    if (job.mStatus != kxJobInfo::StatusSucceeded && job.mStatus != kxJobInfo::StatusFailed)
      return;
    std::lock_guard<std::mutex> lock(mMutex);
    mEnded.push_back(job);
    mLastEnded = cClock::now();
    mChanged.notify_all();
  }

  // The jobs in the order they ended.
  std::vector<kxJobInfo> Wait()
  {
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [&] { return mEnded.size() == mJobs; });
    return mEnded;
  }

  // When the last job ended, told on the queue's worker.
  cClock::time_point GetLastEnded()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLastEnded;
  }

private:
  kxFileConversionQueue& mQueue;
  const std::size_t mJobs;
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::vector<kxJobInfo> mEnded;
  cClock::time_point mLastEnded;
};

kxJobInfo MakeJob(const std::string& converter, const std::string& input, const std::string& output,
                  int32_t code = kDefaultCompressionCode)
{
  ::unlink(output.c_str());
  kxJobInfo job;
  job.mCompression = code;
  job.mInputPath = input;
  job.mFileConverter = converter;
  job.mOutputFiles = {output};
  job.mOutputPath = output;
  return job;
}

void SetDefaultWorkers(kxFileConversionQueue& queue)
{
  queue.SetNumberOfThreads(std::max(1u, std::thread::hardware_concurrency()));
}

int MeasureStop(const std::string& converter, const std::string& folder, const std::string& input,
                int runs, int32_t code)
{
  const std::string output = folder + "stop.vxf";
  std::vector<double> alone;
  for (int run = 0; run < runs; ++run)
  {
    ::unlink(output.c_str());
    kxConverterProtocol::cConversion conversion;
    conversion.mInput = input;
    conversion.mOutput = output;
    conversion.mCompression = code;
    kxProcessRunner::cRequest request;
    request.mProgram = converter;
    request.mArguments = kxConverterProtocol::MakeConversionArguments(conversion);
    const cClock::time_point start = cClock::now();
    const kxProcessRunner::cResult result = kxProcessRunner::Run(request);
    alone.push_back(Seconds(start));
    std::printf("alone %d: %.3f s, exit %d\n", run + 1, alone.back(), result.mExitCode);
  }
  std::vector<double> queued;
  for (int run = 0; run < runs; ++run)
  {
    kxFileConversionQueue queue;
    SetDefaultWorkers(queue);
    cFinalWait wait(queue, 1);
    const cClock::time_point start = cClock::now();
    queue.Add(MakeJob(converter, input, output, code));
    const kxJobInfo ended = wait.Wait().front();
    queued.push_back(Seconds(start));
    std::printf("queue %d: %.3f s, --threads %d: %s\n", run + 1, queued.back(), ended.mThreads,
                ended.mErrorText.c_str());
  }
  std::printf("median: alone %.3f s, queue %.3f s\n", Median(alone), Median(queued));
  return 0;
}

int MeasureBeside(const std::string& converter, const std::string& folder, const std::string& large,
                  const std::string& small, int runs)
{
  int lost = 0;
  int waited = 0;
  for (int run = 0; run < runs; ++run)
  {
    kxFileConversionQueue queue;
    SetDefaultWorkers(queue);
    cFinalWait wait(queue, 2);
    queue.Add(MakeJob(converter, large, folder + "large.vxf"));
    queue.Add(MakeJob(converter, small, folder + "small.vxf"));
    for (const kxJobInfo& job : wait.Wait())
    {
      if (job.mInputPath != small)
        continue;
      lost += job.mStatus != kxJobInfo::StatusSucceeded;
      waited += job.mWaitedForSpace;
      std::printf(
        "run %d: %s%s\n", run + 1,
        job.mStatus == kxJobInfo::StatusSucceeded ? "written" : "failed: ", job.mErrorText.c_str());
    }
    ::unlink((folder + "large.vxf").c_str());
    ::unlink((folder + "small.vxf").c_str());
  }
  std::printf("the one that fits: not written in %d of %d runs, waited for free space in %d\n", lost,
              runs, waited);
  return lost == 0 ? 0 : 1;
}

int MeasureWindow(const std::string& folder, const std::string& input, int runs, char** argv)
{
  std::vector<double> told;
  std::vector<double> shown;
  kxRunInProgram(argv, [&](kxVoximaFileConverterApplicationQt& application) {
    kxFileConversionQueueModelQt* model = application.GetMainWindow()->GetQueueView()->GetModel();
    kxFileConversionQueue& queue = *kxFileConversionQueue::GetInstance();
    application.UseSpecialOutputFolder();
    application.SetSpecialOutputFolder(folder);
    for (int run = 0; run < runs; ++run)
    {
      application.AddFilesLocked({input});
      if (!application.IsVoxelSizeValid(0))
        application.SetVoxelSize(0, 0.5, 0.5, 1.0);
      QCoreApplication::processEvents();
      cFinalWait wait(queue, 1);
      const cClock::time_point start = cClock::now();
      application.StartAll();
      while (model->rowCount() == 0 ||
             !model->data(model->index(model->rowCount() - 1, 1), Qt::ToolTipRole)
                .toString()
                .contains("File failed."))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      shown.push_back(Seconds(start));
      told.push_back(std::chrono::duration<double>(wait.GetLastEnded() - start).count());
      std::printf("window %d: queue told the failure after %.3f s, the row showed it after %.3f s\n",
                  run + 1, told.back(), shown.back());
      queue.RemoveProcessed();
      QCoreApplication::processEvents();
    }
  });
  std::printf("median: queue %.3f s, row %.3f s\n", Median(told), Median(shown));
  return 0;
}
} // namespace

int main(int argc, char** argv)
{
  const std::string mode = argc > 1 ? argv[1] : "";
  const int fixed = mode == "window" ? 4 : mode == "stop" ? 5 : 6;
  if ((mode != "stop" && mode != "beside" && mode != "window") || argc < fixed)
  {
    std::fprintf(stderr, "usage: kxSpaceStopBench stop CONVERTER FOLDER INPUT [RUNS [CODE]]\n"
                         "       kxSpaceStopBench beside CONVERTER FOLDER LARGE SMALL [RUNS]\n"
                         "       kxSpaceStopBench window FOLDER INPUT [RUNS]\n");
    return 2;
  }
  const int runs = argc > fixed ? std::max(1, std::atoi(argv[fixed])) : (mode == "beside" ? 20 : 5);
  if (mode == "window")
    return MeasureWindow(argv[2], argv[3], runs, argv);
  const std::string folder = std::string(argv[3]) + "/";
  const int32_t code =
    mode == "stop" && argc > fixed + 1 ? std::atoi(argv[fixed + 1]) : kDefaultCompressionCode;
  return mode == "stop" ? MeasureStop(argv[2], folder, argv[4], runs, code)
                        : MeasureBeside(argv[2], folder, argv[4], argv[5], runs);
}
