/*
 * Checks the scoped kxProgress, which opens a level on the current display of its thread and
 * closes it when the scope ends, also through an exception. The current display belongs to one
 * thread, so several tests run a second thread to show that neither disturbs the other. The last
 * two tests cover kxProgressSwitchOff, which disables the current display for a scope and may be
 * nested.
 */
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kxInterruptedException.h"
#include "kxProgress.h"
#include "kxProgressDisplay.h"
#include "kxProgressSwitchOff.h"

namespace
{
// Makes a display current for one test and restores the thread's former one.
class cCurrentDisplay
{
public:
  explicit cCurrentDisplay(kxProgressDisplay* display) : mFormer(kxProgress::GetCurrentDisplay())
  {
    kxProgress::SetCurrentDisplay(display);
  }
  // The tests declare this object after the display, so it is destroyed first and the thread keeps
  // no pointer to a display that is gone.
  ~cCurrentDisplay() { kxProgress::SetCurrentDisplay(mFormer); }

private:
  kxProgressDisplay* mFormer;
};

// Counts runs begun and ended. Its clock stands still, so only an increment
// that completes a level refreshes.
class cCountingDisplay : public kxProgressDisplay
{
public:
  cCountingDisplay() : kxProgressDisplay(0, 1000, [] { return int64_t(0); }) {}

  int mBegins = 0;
  int mEnds = 0;

protected:
  void OnBegin() override { ++mBegins; }
  void OnEnd() override { ++mEnds; }
};
} // namespace

TEST(kxProgress, WithoutACurrentDisplayEverythingIsSilent)
{
  cCountingDisplay display;
  cCurrentDisplay current(&display);
  // The new thread has no current display, although this one does. Waiting with get() makes sure
  // its steps are over before the display is examined.
  std::async(std::launch::async, [] {
    EXPECT_EQ(kxProgress::GetCurrentDisplay(), nullptr);
    kxProgress progress(2, "Load", true);
    progress.Increment(5);
    progress.SetText("Read");
  }).get();
  EXPECT_EQ(display.mBegins, 0);
  EXPECT_EQ(display.GetText(), "");
  // The worker ending deleted nothing: the display is still usable here.
  kxProgress progress(1, "Here", true);
  EXPECT_EQ(display.GetText(), "Here...");
}

TEST(kxProgress, SwitchedOffDisplayStartsNothing)
{
  cCountingDisplay display;
  cCurrentDisplay current(&display);
  display.SetEnabled(false);
  {
    kxProgress progress(2, "Load", true);
    progress.Increment(2);
  }
  // Even the increment that completes the level, which would refresh an enabled display, leaves no
  // trace.
  EXPECT_EQ(display.mBegins, 0);
  EXPECT_EQ(display.GetValue(), 0);
}

TEST(kxProgress, NestedStepsOpenLevelsAndCloseThemInReverse)
{
  cCountingDisplay display;
  cCurrentDisplay current(&display);
  {
    kxProgress outer(2, "Analyse", true);
    {
      kxProgress inner({1, 3}, "Read", true);
      EXPECT_EQ(display.GetText(), "Analyse / Read...");
      inner.SetText("Parse");
      EXPECT_EQ(display.GetText(), "Analyse / Parse...");
      // Two increments use up both weights, so the inner level is complete and fills the first of
      // the two outer steps: 500 of 1000.
      inner.Increment(2);
      EXPECT_EQ(display.GetValue(), 500);
    }
    EXPECT_EQ(display.GetText(), "Analyse...");
    outer.Increment(2);
    EXPECT_EQ(display.GetValue(), 1000);
  }
  EXPECT_EQ(display.GetText(), "...");
  EXPECT_EQ(display.mBegins, 1);
  EXPECT_EQ(display.mEnds, 1);
}

TEST(kxProgress, CancelledStepThrowsAndStillClosesItsLevel)
{
  cCountingDisplay display;
  cCurrentDisplay current(&display);
  int passes = 0;
  auto analyse = [&] {
    kxProgress progress(2, "Analyse", true);
    for (int pass = 0; pass < 2; ++pass)
    {
      ++passes;
      progress.Increment(1);
    }
  };
  display.Cancel();
  // A new run clears an earlier request.
  EXPECT_NO_THROW(analyse());
  EXPECT_EQ(passes, 2);

  // Keeps a run open around the next call. Without it, analyse would begin a new run and so clear
  // the request made below.
  kxProgress outer(1, "Outer", true);
  EXPECT_FALSE(outer.IsCancelled());
  display.Cancel();
  // Known at once, before any refresh.
  EXPECT_TRUE(outer.IsCancelled());
  EXPECT_THROW(analyse(), kxInterruptedException);
  // It throws at the next refresh: the increment that completes the level.
  EXPECT_EQ(passes, 4);
  // The exception destroyed the progress object inside analyse, which closed its level and left
  // the outer one.
  EXPECT_EQ(display.GetText(), "Outer...");
}

TEST(kxProgress, CurrentDisplayIsPerThread)
{
  cCountingDisplay mine, theirs;
  cCurrentDisplay current(&mine);
  EXPECT_EQ(kxProgress::SetCurrentDisplay(&mine), &mine);
  std::async(std::launch::async, [&] {
    // No display was current in this thread before, so the result is the display just set and not
    // the former one.
    EXPECT_EQ(kxProgress::SetCurrentDisplay(&theirs), &theirs);
    kxProgress progress(1, "Theirs", true);
    EXPECT_EQ(theirs.GetText(), "Theirs...");
  }).get();
  EXPECT_EQ(kxProgress::GetCurrentDisplay(), &mine);
  EXPECT_EQ(mine.mBegins, 0);
}

TEST(kxProgressSwitchOff, NestedScopesSwitchOnAgainAfterTheOutermost)
{
  cCountingDisplay display;
  cCurrentDisplay current(&display);
  {
    kxProgressSwitchOff outer;
    {
      kxProgressSwitchOff inner;
      EXPECT_FALSE(display.IsEnabled());
    }
    // Leaving the inner scope must not enable the display while the outer one still holds it off.
    EXPECT_FALSE(display.IsEnabled());
    kxProgress silent(1, "Silent", true);
    EXPECT_EQ(display.mBegins, 0);
  }
  EXPECT_TRUE(display.IsEnabled());
}

TEST(kxProgressSwitchOff, ScopesOfAnotherThreadDoNotKeepThisThreadsDisplayOff)
{
  cCountingDisplay display;
  cCurrentDisplay current(&display);
  // These two promises keep the worker inside its switched-off scope while this thread enters and
  // leaves its own. A count shared between threads would leave the display here disabled.
  std::promise<void> workerSwitchedOff, mainDone;
  std::thread worker([&] {
    cCountingDisplay workerDisplay;
    kxProgress::SetCurrentDisplay(&workerDisplay);
    kxProgressSwitchOff off;
    workerSwitchedOff.set_value();
    mainDone.get_future().wait();
  });
  workerSwitchedOff.get_future().wait();
  {
    kxProgressSwitchOff off;
    EXPECT_FALSE(display.IsEnabled());
  }
  EXPECT_TRUE(display.IsEnabled());
  // Must come before join: the worker waits for it, so joining first would block forever.
  mainDone.set_value();
  worker.join();

  // Without a current display there is nothing to switch, and nothing breaks.
  std::async(std::launch::async, [] { kxProgressSwitchOff off; }).get();
}
