/*
 * Runs kxProgress steps on the test's own thread and checks what the status bar shows for them:
 * page, labels, range, cancel button and running signal. The fixture installs its own display as
 * the current one, and the tests read the bar through its child widgets. Page 0 is shown while
 * idle and page 1 while a step lives, so the scopes around the kxProgress objects decide what a
 * test sees.
 */
#include <chrono>
#include <thread>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include "kxInterruptedException.h"
#include "kxProgress.h"
#include "kxProgressDisplaySubject.h"
#include "kxProgressStatusBarQt.h"

namespace
{
// A status bar over the GUI thread's progress display.
class kxProgressStatusBarQtTest : public testing::Test
{
protected:
  kxProgressDisplaySubject mDisplay;
  // Member order matters: the display exists before it is made current, and the bar is built only
  // after that. The display that was current before is kept for the destructor.
  kxProgressDisplay* mPrevious = kxProgress::SetCurrentDisplay(&mDisplay);
  kxProgressStatusBarQt mBar{nullptr};

  // A destructor's body runs before the members are destroyed, so mDisplay is no longer current
  // when it goes.
  ~kxProgressStatusBarQtTest() override { kxProgress::SetCurrentDisplay(mPrevious); }

  QPushButton* CancelButton() { return mBar.findChild<QPushButton*>("mProgressCancelPushButton"); }
  int Page() { return mBar.findChild<QStackedWidget*>()->currentIndex(); }

  // Increments a cancellable step for about `duration`, long enough for
  // several refreshes; returns whether it ran to its end.
  static bool RunSteps(std::chrono::milliseconds duration)
  {
    kxProgress progress(1000, "Analysing", true);
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
    {
      // Adds nothing to the count, so the clock alone ends the loop. A cancel leaves this function
      // as an exception, which is why reaching the end can simply return true.
      progress.Increment(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
};
} // namespace

TEST_F(kxProgressStatusBarQtTest, ShowsNestedStepNamesAndTheRangeWhileWorkRuns)
{
  EXPECT_EQ(0, Page());
  {
    kxProgress outer(2, "Adding files", true);
    kxProgress inner(4, "Reading", true);
    inner.Increment(4);
    EXPECT_EQ(1, Page());
    EXPECT_EQ("Adding files / Reading...",
              mBar.findChild<QLabel*>("mMessageLabel")->text().toStdString());
    // The maximum is 1000 although the steps count to 2 and 4: the bar has a scale of its own.
    EXPECT_EQ(1000, mBar.findChild<QProgressBar*>()->maximum());
    EXPECT_TRUE(CancelButton()->isEnabled());
  }
  EXPECT_EQ(0, Page());
  EXPECT_TRUE(mBar.findChild<QLabel*>("mMessageLabel")->text().isEmpty());
}

TEST_F(kxProgressStatusBarQtTest, ACancelClickDuringWorkInterruptsIt)
{
  QSignalSpy running(&mBar, &kxProgressStatusBarQt::SignalProgressRunning);
  // The test runs no event loop, so this timer can fire only while the progress calls inside
  // RunSteps handle events. The 20 s are just an upper bound: without an interrupt RunSteps
  // returns and the expectation fails.
  QTimer::singleShot(150, CancelButton(), &QPushButton::click);
  EXPECT_THROW(RunSteps(std::chrono::seconds(20)), kxInterruptedException);
  EXPECT_EQ(0, Page());
  // Asserted, since at(0) and at(1) below need both entries.
  ASSERT_EQ(2, running.count());
  EXPECT_TRUE(running.at(0).at(0).toBool());
  EXPECT_FALSE(running.at(1).at(0).toBool());
}

TEST_F(kxProgressStatusBarQtTest, AStaleClickNeverCancelsTheNextRun)
{
  RunSteps(std::chrono::milliseconds(50));
  // The first run's kxProgress is already destroyed here, so this click falls between two runs.
  CancelButton()->click();
  EXPECT_TRUE(RunSteps(std::chrono::milliseconds(300)));
}

TEST_F(kxProgressStatusBarQtTest, WorkThatCannotBeCancelledShowsADisabledCancel)
{
  kxProgress progress(2, "Fixed", false);
  progress.Increment(1);
  EXPECT_FALSE(CancelButton()->isEnabled());
}

// The notice stands on the idle strip until the next run begins.
TEST_F(kxProgressStatusBarQtTest, ANoticeStaysUntilTheNextRun)
{
  auto* notice = mBar.findChild<QLabel*>("mNoticeLabel");
  mBar.SetNotice("2 converted files were not added");
  EXPECT_EQ(0, Page());
  EXPECT_EQ(notice->text(), "2 converted files were not added");
  {
    kxProgress step(1, "Adding files", true);
    EXPECT_EQ(1, Page());
  }
  // The idle page is back, but the old notice must not return with it.
  EXPECT_EQ(0, Page());
  EXPECT_TRUE(notice->text().isEmpty());
}
