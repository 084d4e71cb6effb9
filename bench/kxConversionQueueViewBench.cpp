// The queue view's hold on the GUI thread while 300 and 3,000 small
// conversions run through the real queue, as Start All submits them, into
// the main window's queue view, shown. Every job's converter is the fake
// child, which writes and places its output at once, so that the workers
// report as fast as the machine lets them. "hold_ms" is the longest gap
// between two ticks of a 1 ms timer on the GUI thread, the longest the window
// could not redraw, "submit_ms" the longest submission of all jobs, which
// holds it as well. The time is from the submission until every row shows
// its job finished and the finished rows are removed again. Runs with
// QT_QPA_PLATFORM=offscreen inside a throw-away HOME, next to the converter
// in bin/.
#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "kxBenchApplication.h"
#include "kxFakeConverter.h"
#include "kxFileConversionQueue.h"
#include "kxFileConversionQueueModelQt.h"
#include "kxFileConversionQueueQt.h"
#include "kxObserver.h"
#include "kxQtColor.h"
#include "kxTestSandbox.h"
#include "kxVoximaFileConverterApplicationQt.h"
#include "kxVoximaFileConverterMainWindowQt.h"

namespace
{
kxVoximaFileConverterApplicationQt* gApplication = nullptr;

// Counts the final notifications, one per job, on the workers.
class cFinishedCounter : public kxObserver
{
public:
  explicit cFinishedCounter(kxSubjectFileConvertInfo* subject) : mSubject(subject)
  {
    subject->Attach(this);
  }
  ~cFinishedCounter() override { mSubject->Detach(this); }

  void OnUpdate(kxSubject*) override
  {
    const int32_t status = mSubject->GetJobInfo().mStatus;
    if (status == kxJobInfo::StatusSucceeded || status == kxJobInfo::StatusFailed)
      ++mFinished;
  }

  std::atomic<int64_t> mFinished{0};

private:
  kxSubjectFileConvertInfo* mSubject;
};

// A job of a small TIFF, written, as the describing converter lists it.
kxJobInfo MakeJob(const std::string& folder, const std::string& converter, int64_t index)
{
  const std::string name = "image-" + std::to_string(index);
  kxJobInfo job;
  std::ofstream(folder + name + ".tif") << "II*";
  job.mInputPath = folder + name + ".tif";
  job.mOutputPath = folder + name + ".vxf";
  job.mOutputFiles = {job.mOutputPath};
  job.mFileFormat = "TIFF";
  job.mFileConverter = converter;
  kxImageDescriptor image;
  image.mImagePath = job.mInputPath;
  image.mBaseFileName = name;
  image.mImageIndex = 0;
  image.mFileFormat = job.mFileFormat;
  image.mFileConverter = converter;
  image.mDataSizeV = {64, 64, 1, 1, 1};
  job.mImageDescriptors = {image};
  return job;
}

// Whether every row shows its job succeeded, as its colour tells.
bool AreAllRowsSucceeded(const kxFileConversionQueueModelQt& model, int64_t count)
{
  if (model.rowCount() != count)
    return false;
  const QVariant success = kxQColorFromRGB(kxFileConversionQueueModel::GetSuccessColor());
  for (int row = 0; row < count; ++row)
    if (model.data(model.index(row, 1), Qt::BackgroundRole) != success)
      return false;
  return true;
}

void Convert(benchmark::State& state)
{
  const int64_t count = state.range(0);
  kxFileConversionQueue* queue = kxFileConversionQueue::GetInstance();
  queue->SetNumberOfThreads(std::max(1u, std::thread::hardware_concurrency()));
  kxVoximaFileConverterMainWindowQt* window = gApplication->GetMainWindow();
  window->resize(1000, 700);
  window->show();
  kxFileConversionQueueModelQt* model = window->GetQueueView()->GetModel();
  double hold = 0.0;
  double submit = 0.0;
  int64_t run = 0;
  for (auto _ : state)
  {
    const std::string folder =
      kxTestSandbox::MakeFolder("queue-view-" + std::to_string(count) + "-" + std::to_string(run++));
    const std::string converter =
      kxFakeConverter::Write(folder, "VoximaConvert", kxFakeConverter::Succeed());
    cFinishedCounter counter(queue->GetSubjectProgress());
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&]() {
      const qint64 now = clock.nsecsElapsed();
      longest = std::max(longest, now - lastTick);
      lastTick = now;
      if (counter.mFinished < count)
        return;
      if (model->rowCount() == 0)
        loop.quit();
      else if (AreAllRowsSucceeded(*model, count))
        queue->RemoveProcessed();
    });
    std::vector<kxJobInfo> jobs;
    for (int64_t i = 0; i < count; ++i)
      jobs.push_back(MakeJob(folder, converter, i));
    // Submitted from the event loop, as the button's click is.
    QTimer::singleShot(5, [&]() {
      QElapsedTimer submission;
      submission.start();
      for (const kxJobInfo& job : jobs)
        queue->Add(job);
      submit = std::max(submit, static_cast<double>(submission.nsecsElapsed()) / 1e6);
    });
    clock.start();
    tick.start(1);
    loop.exec();
    state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    hold = std::max(hold, static_cast<double>(longest) / 1e6);
    QDir(QString::fromStdString(folder)).removeRecursively();
  }
  state.counters["hold_ms"] = hold;
  state.counters["submit_ms"] = submit;
}
} // namespace

BENCHMARK(Convert)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv)
{
  kxRunBenchmarksInApplication(argc, argv, gApplication);
  return 0;
}
