/*
 * Checks how kxProgressDisplay turns nested levels into one value, percent text and title, and
 * when it calls its hooks. A recording subclass logs the hooks as letters and reads a clock that
 * the tests move by hand, so refreshes do not depend on real time. Start opens a level, Increment
 * advances the innermost one and Stop closes it. Cancel leaves a request that a later refresh
 * turns into an exception.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxInterruptedException.h"
#include "kxProgressDisplay.h"

namespace
{
// Nanoseconds the test moves by hand; a base so that it exists before the
// display reads it.
struct cManualClock
{
  static constexpr int64_t kSecond = 1000000000;
  int64_t mNow = 100 * kSecond;
};

// Records its notifications and runs on the manual clock.
class cRecordingDisplay : public cManualClock, public kxProgressDisplay
{
public:
  // The range 0 to 1000 makes the expected values thousandths of the whole run. The clock reads
  // mNow through this object, so changing mNow is enough to let time pass.
  cRecordingDisplay() : kxProgressDisplay(0, 1000, [this] { return mNow; }) {}

  // Moves the clock past the refresh interval, then increments.
  void IncrementLater(uint64_t count)
  {
    mNow += kSecond;
    Increment(count);
  }

  // Hands over the letters gathered since the last call and empties the log, so an expectation
  // covers just the steps in between.
  std::string TakeCalls()
  {
    std::string calls;
    calls.swap(mCalls);
    return calls;
  }

protected:
  void OnBegin() override { mCalls += "B"; }
  void OnEnd() override { mCalls += "E"; }
  void OnUpdate() override { mCalls += "U"; }
  void OnIdle() override { mCalls += "I"; }

private:
  std::string mCalls;
};

struct cLevel
{
  std::vector<uint64_t> mWeights; // empty: mTotal equal steps
  uint64_t mTotal;
  std::string mName;
  uint64_t mIncrements;
};

struct cFractionCase
{
  const char* mCase;
  std::vector<cLevel> mLevels;
  int32_t mValue;
  std::string mPercentText;
  std::string mTitle;
};
} // namespace

TEST(kxProgressDisplay, NewDisplayIsEmptyShownEnabledAndCancelable)
{
  kxProgressDisplay display(-5, 5);
  EXPECT_EQ(display.GetValue(), -5);
  EXPECT_EQ(display.GetMin(), -5);
  EXPECT_EQ(display.GetMax(), 5);
  EXPECT_EQ(display.GetText(), "");
  EXPECT_EQ(display.GetPercentText(), "");
  EXPECT_TRUE(display.IsCancelable());
  EXPECT_TRUE(display.IsShown());
  EXPECT_TRUE(display.IsEnabled());
}

TEST(kxProgressDisplay, NestedLevelsMakeOneFractionAndTitle)
{
  // A level shares out the current step of the level around it. In "nested", 1/4 is done and 5/10
  // of the next quarter follows: 0.25 + 0.125 = 0.375, value 375. With weights 1 and 3 the second
  // step is worth 0.75, so half of it gives 0.25 + 0.375 = 0.625. A level with total zero hands
  // its step on whole to the level inside. Ties differ: the percent text takes 37.5 to 38 but 62.5
  // to 62, while the value takes 62.5 to 63.
  const std::vector<cFractionCase> cases = {
    {"one level", {{{}, 4, "Load", 1}}, 250, "Progress 25%", "Load..."},
    {"nested", {{{}, 4, "Load", 1}, {{}, 10, "Read", 5}}, 375, "Progress 38%", "Load / Read..."},
    {"weighted", {{{1, 3}, 0, "Load", 1}}, 250, "Progress 25%", "Load..."},
    {"inside a weighted step",
     {{{1, 3}, 0, "Load", 1}, {{}, 2, "Read", 1}},
     625,
     "Progress 62%",
     "Load / Read..."},
    {"zero total adds nothing",
     {{{}, 4, "Load", 1}, {{}, 0, "Skip", 0}, {{}, 2, "Read", 1}},
     375,
     "Progress 38%",
     "Load / Skip / Read..."},
    {"count beyond total is capped", {{{}, 2, "Load", 5}}, 1000, "Progress 100%", "Load..."},
    {"zero weights are equal steps",
     {{{0, 0}, 0, "Load", 1}, {{}, 2, "Read", 1}},
     750,
     "Progress 75%",
     "Load / Read..."},
    {"unnamed levels leave the title",
     {{{}, 4, "", 1}, {{}, 10, "Read", 5}},
     375,
     "Progress 38%",
     "Read..."},
    {"no names", {{{}, 4, "", 2}}, 500, "Progress 50%", "..."},
    {"value rounds halves up", {{{}, 16, "Load", 1}}, 63, "Progress 6%", "Load..."},
    {"value rounds to nearest", {{{}, 3, "Load", 2}}, 667, "Progress 67%", "Load..."},
  };
  for (const auto& testCase : cases)
  {
    SCOPED_TRACE(testCase.mCase);
    cRecordingDisplay display;
    // Increment only advances the innermost level, so each level gets its
    // count before the next one opens.
    for (const auto& level : testCase.mLevels)
    {
      if (level.mWeights.empty())
        display.Start(level.mTotal, level.mName, true);
      else
        display.Start(level.mWeights, level.mName, true);
      if (level.mIncrements > 0)
        display.IncrementLater(level.mIncrements);
    }
    EXPECT_EQ(display.GetValue(), testCase.mValue);
    EXPECT_EQ(display.GetPercentText(), testCase.mPercentText);
    EXPECT_EQ(display.GetText(), testCase.mTitle);
  }
}

TEST(kxProgressDisplay, RunsBeginAndEndAndEveryChangeUpdates)
{
  cRecordingDisplay display;
  // Stop without an open level must be harmless and call no hook.
  display.Stop();
  EXPECT_EQ(display.TakeCalls(), "");

  display.Start(2, "Load", true);
  EXPECT_EQ(display.TakeCalls(), "BU");
  EXPECT_EQ(display.GetPercentText(), "Progress 0%");
  display.Start(3, "Read", false);
  // Replaces the name of the innermost level; "Load" stays in front of it.
  display.SetText("Parse");
  EXPECT_EQ(display.GetText(), "Load / Parse...");
  // One level that is not cancelable blocks cancelling for the whole run, until that level is
  // closed.
  EXPECT_FALSE(display.IsCancelable());
  EXPECT_EQ(display.TakeCalls(), "UU");
  display.Stop();
  EXPECT_TRUE(display.IsCancelable());
  EXPECT_EQ(display.GetText(), "Load...");
  EXPECT_EQ(display.TakeCalls(), "U");
  display.Stop();
  EXPECT_EQ(display.GetText(), "...");
  // Closing the outermost level updates the emptied title first and then ends the run.
  EXPECT_EQ(display.TakeCalls(), "UE");

  display.Hide();
  display.Start(1, "Load", true);
  display.IncrementLater(1);
  display.Stop();
  EXPECT_EQ(display.TakeCalls(), "");
  // Hiding silences the hooks but not the counting, and the value reached stays after Stop.
  EXPECT_EQ(display.GetValue(), 1000);
}

TEST(kxProgressDisplay, RefreshesAtMostEveryTenthOfASecondAndWhenTheLevelCompletes)
{
  cRecordingDisplay display;
  display.Start(10, "Load", true);
  display.TakeCalls();

  display.mNow += display.kSecond / 20;
  display.Increment(1);
  EXPECT_EQ(display.TakeCalls(), "");
  // The step is counted, but the value follows at the next refresh: after 50 ms and 100 ms it is
  // still 0, and at 110 ms it jumps to 300 for three steps.
  EXPECT_EQ(display.GetValue(), 0);
  display.mNow += display.kSecond / 20; // exactly the interval: still too early
  display.Increment(1);
  EXPECT_EQ(display.TakeCalls(), "");
  display.mNow += display.kSecond / 100;
  display.Increment(1);
  EXPECT_EQ(display.TakeCalls(), "UI");
  EXPECT_EQ(display.GetValue(), 300);

  // Nine of ten steps are now counted and the clock has not moved, so nothing refreshes. The tenth
  // completes the level and refreshes without waiting.
  display.Increment(6);
  EXPECT_EQ(display.TakeCalls(), "");
  display.Increment(1);
  EXPECT_EQ(display.TakeCalls(), "UI");
  EXPECT_EQ(display.GetValue(), 1000);
  // Beyond the total the level no longer counts as just completed.
  display.Increment(1);
  EXPECT_EQ(display.TakeCalls(), "");
}

TEST(kxProgressDisplay, CancelThrowsOnTheNextRefreshOfACancelableShownRun)
{
  struct cCase
  {
    const char* mCase;
    bool mShown;
    bool mInnerCancelable;
    std::string mCalls;
    bool mThrows;
  };
  // The idle hook belongs to cancelable runs, so the second case logs an update alone. The hidden
  // run ignores the request even once the interval has passed.
  const std::vector<cCase> cases = {
    {"cancelable", true, true, "UI", true},
    {"one level not cancelable", true, false, "U", false},
    {"hidden", false, true, "", false},
  };
  for (const auto& testCase : cases)
  {
    SCOPED_TRACE(testCase.mCase);
    cRecordingDisplay display;
    display.Start(4, "Load", true);
    display.Start(4, "Read", testCase.mInnerCancelable);
    if (!testCase.mShown)
      display.Hide();
    display.TakeCalls();
    display.Cancel();
    // A shown run reports its end as soon as Cancel is called, even if one of its levels is not
    // cancelable.
    EXPECT_EQ(display.TakeCalls(), testCase.mShown ? "E" : "");

    display.Increment(1); // no refresh yet: never throws
    EXPECT_EQ(display.TakeCalls(), "");
    if (testCase.mThrows)
      EXPECT_THROW(display.IncrementLater(1), kxInterruptedException);
    else
      EXPECT_NO_THROW(display.IncrementLater(1));
    EXPECT_EQ(display.TakeCalls(), testCase.mCalls);
  }
}

TEST(kxProgressDisplay, CancelRequestLastsUntilTheNextRunBegins)
{
  cRecordingDisplay display;
  display.Start(4, "Load", true);
  display.TakeCalls();
  display.Cancel();
  EXPECT_THROW(display.IncrementLater(1), kxInterruptedException);
  // The first exception does not use up the request; a caller that swallows it is stopped again at
  // the next refresh.
  EXPECT_THROW(display.IncrementLater(1), kxInterruptedException);
  display.Stop();
  // In order: "E" from Cancel, "UI" from each of the two throwing refreshes, and "UE" from Stop.
  EXPECT_EQ(display.TakeCalls(), "EUIUIUE");

  display.Start(4, "Load", true);
  EXPECT_NO_THROW(display.IncrementLater(1));
}

TEST(kxProgressDisplay, CancelFromTheIdleHookThrowsAtOnce)
{
  // The update thread's display turns a request of another thread into Cancel here.
  class cCancelOnIdle : public kxProgressDisplay
  {
  public:
    cCancelOnIdle() : kxProgressDisplay(0, 1000) {}

  protected:
    void OnIdle() override { Cancel(); }
  } display;
  display.Start(1, "Load", true);
  // The single step completes the level, so the refresh comes at once although this display has no
  // manual clock. The request must be tested after the idle hook, or this increment would pass.
  EXPECT_THROW(display.Increment(1), kxInterruptedException);
}
