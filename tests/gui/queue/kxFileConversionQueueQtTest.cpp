#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QThread>
#include <QToolTip>

#include <gtest/gtest.h>

#include "kxFakeConverter.h"
#include "kxFileConversionQueue.h"
#include "kxFileConversionQueueModelQt.h"
#include "kxFileConversionQueueQt.h"
#include "kxGuiTestSupport.h"
#include "kxPathItemDelegateQt.h"
#include "kxSubjectFileConvertInfo.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"

namespace
{
// A failed conversion whose row must say why.
struct cFailureCase
{
  const char* mName;
  // Script run as the converter; "" runs the real one. CONVERTER in it is
  // the real one's path.
  const char* mScript;
  // The input: a real image from the test data, else this text.
  const char* mTestImage;
  const char* mInputText;
  // Texts the reason holds.
  std::vector<const char*> mReason;
};

void PrintTo(const cFailureCase& row, std::ostream* stream)
{
  *stream << row.mName;
}

class kxQueueFailureReasonTest : public testing::TestWithParam<cFailureCase>
{
};

std::string kxWriteScript(const std::string& path, std::string text, const std::string& converter)
{
  for (size_t at = text.find("CONVERTER"); at != std::string::npos; at = text.find("CONVERTER"))
    text.replace(at, 9, converter);
  std::ofstream(path) << "#!/bin/sh\n" << text;
  ::chmod(path.c_str(), 0755);
  return path;
}
} // namespace

// Workers report the progress of their jobs while the GUI thread handles
// the notifications: every row must end in its job's final state, however
// the notifications interleave.
TEST(kxFileConversionQueueQtTest, EveryRowEndsInItsFinalStateUnderConcurrentWorkers)
{
  QWidget parent;
  kxFileConversionQueueQt view(&parent);
  kxFileConversionQueue* queue = kxFileConversionQueue::GetInstance();
  const int workers = 4;
  const int jobsPerWorker = 25;
  const int jobCount = workers * jobsPerWorker;
  const int64_t firstId = 1000000;
  // The added notifications come from the GUI thread, as Add calls there make them.
  kxSubjectFileConvertInfo* added = queue->GetSubjectConversionAdded();
  for (int i = 0; i < jobCount; ++i)
  {
    kxJobInfo job;
    job.mJobId = firstId + i;
    job.mInputPath = "/in/" + std::to_string(i);
    added->NotifyJob(job);
  }
  ASSERT_TRUE(kxWaitFor([&]() { return view.GetModel()->rowCount() == jobCount; }, 10000));

  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w)
    threads.emplace_back([queue, w]() {
      for (int j = 0; j < jobsPerWorker; ++j)
      {
        const int index = w * jobsPerWorker + j;
        kxJobInfo job;
        job.mJobId = firstId + index;
        job.mInputPath = "/in/" + std::to_string(index);
        for (int step = 0; step <= 100; step += 20)
        {
          job.mStatus = kxJobInfo::StatusProcessing;
          job.mReadProgress = kxJobProgress(step);
          queue->GetSubjectProgress()->NotifyJob(job);
        }
        job.mStatus = index % 3 == 0 ? kxJobInfo::StatusFailed : kxJobInfo::StatusSucceeded;
        job.mImageProgress = {{100, 100, job.mStatus, ""}};
        queue->GetSubjectProgress()->NotifyJob(job);
      }
    });
  for (std::thread& thread : threads)
    thread.join();

  const auto finalText = [](int index) {
    return index % 3 == 0 ? QString("File failed.") : QString("File succeeded.");
  };
  kxFileConversionQueueModelQt* model = view.GetModel();
  EXPECT_TRUE(kxWaitFor(
    [&]() {
      for (int i = 0; i < jobCount; ++i)
        if (!model->data(model->index(i, 1), Qt::ToolTipRole).toString().endsWith(finalText(i)))
          return false;
      return true;
    },
    20000));
  for (int i = 0; i < jobCount; ++i)
    EXPECT_EQ(model->data(model->index(i, 0), Qt::DisplayRole).toString(), QString("/in/%1").arg(i));
}

// The workers of the real queue convert a burst of jobs while the GUI thread
// is busy elsewhere: once it is free again the rows are the queue's jobs in
// its order, each in the state the queue holds (none finished shown as
// waiting), and the rows of the finished jobs go when the queue drops them,
// all without a reset of the model.
TEST(kxFileConversionQueueQtTest, RowsShowTheQueueAfterABurstOfWorkersAndARemoval)
{
  const std::string folder = kxTestSandbox::MakeFolder("burst");
  const std::string converter =
    kxFakeConverter::Write(folder, "VoximaConvert", kxFakeConverter::Succeed());
  QWidget parent;
  kxFileConversionQueueQt view(&parent);
  kxFileConversionQueueModelQt* model = view.GetModel();
  QSignalSpy reset(model, &QAbstractItemModel::modelReset);
  QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
  kxFileConversionQueue* queue = kxFileConversionQueue::GetInstance();
  const uint64_t threads = queue->GetNumberOfThreads();
  queue->SetNumberOfThreads(4);
  const size_t jobCount = 40;
  for (size_t i = 0; i < jobCount; ++i)
  {
    kxJobInfo job;
    job.mInputPath = folder + "in" + std::to_string(i) + ".tif";
    std::ofstream(job.mInputPath) << "II*";
    job.mOutputPath = folder + "out" + std::to_string(i) + ".vxf";
    job.mOutputFiles = {job.mOutputPath};
    job.mFileConverter = converter;
    queue->Add(job);
  }
  // This test's jobs, the last ones the queue holds: waited for without
  // serving the GUI thread's events.
  std::vector<kxJobInfo> jobs;
  const auto ended = [](const kxJobInfo& job) {
    return job.mStatus == kxJobInfo::StatusSucceeded || job.mStatus == kxJobInfo::StatusFailed;
  };
  for (int wait = 0; wait < 3000; ++wait)
  {
    jobs = queue->GetJobs();
    jobs.erase(jobs.begin(), jobs.end() - jobCount);
    if (std::all_of(jobs.begin(), jobs.end(), ended))
      break;
    QThread::msleep(10);
  }
  queue->SetNumberOfThreads(threads);
  ASSERT_TRUE(std::all_of(jobs.begin(), jobs.end(), ended));
  EXPECT_EQ(model->rowCount(), 0);

  const auto shown = [&](int row) {
    return model->GetJobPath(model->index(row, 0)) + "\n" +
           model->data(model->index(row, 1), Qt::ToolTipRole).toString().toStdString();
  };
  const auto showsTheQueue = [&]() {
    if (model->rowCount() != static_cast<int>(jobCount))
      return false;
    for (size_t row = 0; row < jobCount; ++row)
      if (shown(static_cast<int>(row)) !=
          jobs[row].mOutputPath + "\n" + kxFileConversionQueueModel::GetToolTip(jobs[row]))
        return false;
    return true;
  };
  EXPECT_TRUE(kxWaitFor(showsTheQueue, 10000)) << shown(0) << "\n"
                                               << shown(static_cast<int>(jobCount) - 1);

  queue->RemoveProcessed();
  EXPECT_TRUE(kxWaitFor([&] { return model->rowCount() == 0; }, 10000));
  EXPECT_GE(removed.count(), 1);
  EXPECT_EQ(reset.count(), 0);
}

TEST(kxFileConversionQueueQtTest, CancelAllOfTheMenuIsSignalled)
{
  QWidget parent;
  kxFileConversionQueueQt view(&parent, false, 0);
  int cancelled = 0;
  QObject::connect(&view, &kxFileConversionQueueQt::Cancelled, [&]() { ++cancelled; });
  view.OnCancel();
  EXPECT_EQ(cancelled, 1);
  EXPECT_TRUE(view.GetView()->isColumnHidden(0));
}

// The context menu offers Cancel All only while a conversion runs.
TEST(kxFileConversionQueueQtTest, CancelAllIsOfferedOnlyWhileAConversionRuns)
{
  QWidget parent;
  kxFileConversionQueueQt view(&parent, false, 0);
  kxSubjectTemplate<bool>* running = kxFileConversionQueue::GetInstance()->GetProgressRunningSubject();
  ASSERT_FALSE(running->GetValue());
  for (const bool converting : {false, true})
  {
    running->SetValue(converting);
    QMenu* menu = view.BuildContextMenu();
    QStringList entries;
    for (QAction* action : menu->actions())
      if (!action->isSeparator())
        entries << action->text();
    delete menu;
    EXPECT_EQ(entries, converting ? QStringList({"Remove Finished Conversions", "Cancel All"})
                                  : QStringList({"Remove Finished Conversions"}));
  }
  running->SetValue(false);
}

// The tool tip of a failed row carries the reason under the status: the
// converter's own error line, or the crash when it printed none.
TEST_P(kxQueueFailureReasonTest, TheToolTipOfTheFailedRowNamesTheCause)
{
  const cFailureCase& row = GetParam();
  const std::string folder = kxTestSandbox::MakeFolder(std::string("failure-") + row.mName);
  const std::string converter = QCoreApplication::applicationDirPath().toStdString() + "/VoximaConvert";
  kxJobInfo job;
  if (*row.mTestImage)
  {
    job.mInputPath = kxTestSandbox::GetTestDataFolder() + row.mTestImage;
    if (!QFile::exists(QString::fromStdString(job.mInputPath)))
      GTEST_SKIP() << "no test images";
  }
  else
  {
    job.mInputPath = folder + "scan.tif";
    std::ofstream(job.mInputPath) << row.mInputText;
  }
  job.mFileConverter =
    *row.mScript ? kxWriteScript(folder + "convert.sh", row.mScript, converter) : converter;
  job.mOutputPath = folder + "result.vxf";
  job.mOutputFiles = {job.mOutputPath};

  QWidget parent;
  kxFileConversionQueueQt view(&parent);
  kxFileConversionQueue* queue = kxFileConversionQueue::GetInstance();
  queue->Add(job);
  kxFileConversionQueueModelQt* model = view.GetModel();
  ASSERT_TRUE(kxWaitFor([&] { return model->rowCount() == 1; }, 10000));
  const auto tip = [model] {
    return model->data(model->index(0, 1), Qt::ToolTipRole).toString().toStdString();
  };
  const std::string failed = "File failed.\n";
  const bool ended = kxWaitFor([&] { return tip().find(failed) != std::string::npos; }, 60000);
  const std::string text = tip();
  queue->RemoveProcessed();
  ASSERT_TRUE(ended) << text;
  const std::string reason = text.substr(text.find(failed) + failed.size());
  EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
  for (const char* part : row.mReason)
    EXPECT_NE(reason.find(part), std::string::npos) << reason;
  EXPECT_FALSE(QFile::exists(QString::fromStdString(job.mOutputPath)));
}

INSTANTIATE_TEST_SUITE_P(
  Causes, kxQueueFailureReasonTest,
  testing::Values(
    // The output's file system fills after the first block: the converter
    // says so in its error line, whatever it happens to do next.
    cFailureCase{"FullDisk",
                 "ulimit -f 1\nexec CONVERTER \"$@\"\n",
                 "tiff/basic/10ct_32bit_128.tiff",
                 "",
                 {"result.vxf"}},
    cFailureCase{"UnreadableInput", "", "", "no image at all", {"scan.tif", "not a readable image"}},
    cFailureCase{"ConverterCrash",
                 "echo 'progress read=0 write=0'\nkill -SEGV $$\n",
                 "",
                 "no image",
                 {"converter was killed by signal 11 (Segmentation fault)"}}),
  kxTestRowName());

// A job that no converter child of ran does not say it failed: its row
// says it was refused before start, and why; the file in its way stays.
TEST(kxFileConversionQueueQtTest, AJobRefusedBeforeStartSaysSoWithTheReason)
{
  const std::string folder = kxTestSandbox::MakeFolder("refused");
  kxJobInfo job;
  job.mInputPath = folder + "scan.tif";
  std::ofstream(job.mInputPath) << "pixels";
  job.mFileConverter = QCoreApplication::applicationDirPath().toStdString() + "/VoximaConvert";
  job.mOutputPath = folder + "result.vxf";
  job.mOutputFiles = {job.mOutputPath};
  std::ofstream(job.mOutputPath) << "theirs";

  QWidget parent;
  kxFileConversionQueueQt view(&parent);
  kxFileConversionQueue* queue = kxFileConversionQueue::GetInstance();
  queue->Add(job);
  kxFileConversionQueueModelQt* model = view.GetModel();
  ASSERT_TRUE(kxWaitFor([&] { return model->rowCount() == 1; }, 10000));
  const auto tip = [model] { return model->data(model->index(0, 1), Qt::ToolTipRole).toString(); };
  const bool ended = kxWaitFor([&] { return tip().contains("before start"); }, 60000);
  const QString text = tip();
  queue->RemoveProcessed();
  ASSERT_TRUE(ended) << text.toStdString();
  EXPECT_TRUE(
    text.endsWith("\nRefused before start.\noutput exists: " + QString::fromStdString(job.mOutputPath)))
    << text.toStdString();
  EXPECT_FALSE(text.contains("File failed.")) << text.toStdString();
  std::ifstream kept(job.mOutputPath);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "theirs");
}

// The paths of the jobs of one deep folder, waiting or converting, lose
// their folder before their names, and the tip of a shortened path gives it
// whole, once: on its Input or Output line.
TEST(kxFileConversionQueueQtTest, RowsOfOneFolderKeepTheirNamesAndTipTheWholePath)
{
  QWidget parent;
  kxFileConversionQueueQt view(&parent);
  view.resize(700, 200);
  parent.show();
  const std::string folder =
    "/data/microscopy projects 2026/group of cell biology/confocal acquisitions/";
  kxSubjectFileConvertInfo* added = kxFileConversionQueue::GetInstance()->GetSubjectConversionAdded();
  const std::vector<kxJobInfo::cStatus> statuses = {kxJobInfo::StatusReady, kxJobInfo::StatusProcessing};
  for (size_t row = 0; row < statuses.size(); ++row)
  {
    kxJobInfo job;
    job.mJobId = 2000000 + static_cast<int64_t>(row);
    job.mStatus = statuses[row];
    job.mInputPath = folder + "cell a" + char('a' + row) + " of the long-running staining experiment.tif";
    job.mOutputPath =
      folder + "cell a" + char('a' + row) + " of the long-running staining experiment.vxf";
    added->NotifyJob(job);
  }
  QTableView* table = view.GetView();
  ASSERT_TRUE(kxWaitFor([&] { return table->model()->rowCount() == 2; }, 10000));
  table->viewport()->grab();
  const auto* delegate = qobject_cast<kxPathItemDelegateQt*>(table->itemDelegate());
  ASSERT_NE(delegate, nullptr);

  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 2; ++column)
    {
      const QModelIndex index = table->model()->index(row, column);
      const QString path = index.data().toString();
      ASSERT_LT(table->columnWidth(column), table->fontMetrics().horizontalAdvance(path))
        << "the path fits: nothing to see";
      EXPECT_TRUE(delegate->IsShortened(kxPathItemDelegateQt::GetCellOption(table, index), index))
        << row << " " << column;

      QLabel* shown = kxShowToolTip(table, table->visualRect(index).center());
      ASSERT_NE(shown, nullptr);
      EXPECT_TRUE(shown->text().startsWith("Input: ")) << shown->text().toStdString();
      EXPECT_EQ(shown->text().count(path), 1) << shown->text().toStdString();
      QToolTip::hideText();
    }
}
