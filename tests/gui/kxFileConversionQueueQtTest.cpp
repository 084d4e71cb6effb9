#include <thread>
#include <vector>

#include <QTableView>

#include <gtest/gtest.h>

#include "kxFileConversionQueue.h"
#include "kxFileConversionQueueModelQt.h"
#include "kxFileConversionQueueQt.h"
#include "kxGuiTestSupport.h"
#include "kxSubjectFileConvertInfo.h"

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
  ASSERT_EQ(view.GetModel()->rowCount(), jobCount);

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
    EXPECT_EQ(model->data(model->index(i, 0), Qt::DisplayRole).toString(),
              QString("/in/%1").arg(i));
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
