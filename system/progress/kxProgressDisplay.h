#pragma once

#include <cstdint>
#include <vector>

#include "kxStopWatch.h"
#include "kxString.h"

// Turns nested progress levels into one completed fraction, a value in an
// output range and a text. Observers are refreshed at most every 0.1 s, and
// whenever the innermost level completes; a cancellation requested meanwhile
// is thrown out of Increment as kxInterruptedException when every open level
// is cancelable. Work code drives it through kxProgress, never directly.
//
// Level 0 is the root (one step, cancelable, unnamed) and is never closed;
// the display is idle while only the root is open. The base shows nothing:
// its notifications are empty, subclasses publish them. One thread at a time
// uses a display, the one that has it as its current display; nothing locks.
class kxProgressDisplay
{
public:
  // The refresh interval is measured on `clock`, by default the steady clock.
  kxProgressDisplay(int32_t minimum, int32_t maximum, kxStopWatch::cClock clock = nullptr);
  kxProgressDisplay(const kxProgressDisplay&) = delete;
  kxProgressDisplay& operator=(const kxProgressDisplay&) = delete;
  virtual ~kxProgressDisplay();

  // A hidden display neither notifies nor throws.
  virtual void Show();
  virtual void Hide();
  virtual bool IsShown() const;

  // Opens a level of `total` equal steps. On an idle display this begins a
  // run: the cancel request is cleared and the refresh clock restarted.
  void Start(uint64_t total, const kxString& name, bool cancelable);
  // Opens a level with one step per weight, each taking its weight's share.
  // Weights adding up to 0 count as equal steps.
  void Start(const std::vector<uint64_t>& weights, const kxString& name, bool cancelable);
  // Closes the innermost level; does nothing on an idle display.
  void Stop();
  // Advances the innermost level; may refresh and then throw
  // kxInterruptedException when a cancellation was requested.
  void Increment(uint64_t count);
  // Renames the innermost level.
  void SetText(const kxString& name);
  // The request lasts until the next run begins.
  void Cancel();
  bool IsCancelRequested() const;
  // True while every open level below the root was started cancelable.
  bool IsCancelable() const;

  // kxProgress starts nothing on a switched-off display; the display itself
  // ignores the switch.
  bool IsEnabled() const;
  void SetEnabled(bool enabled);

  // The completed fraction mapped to the range, halves rounded up.
  int32_t GetValue() const;
  int32_t GetMin() const;
  int32_t GetMax() const;
  // The names of the open levels joined by " / ", followed by "...".
  const kxString& GetText() const;
  // "Progress " + the completed percentage without decimals + "%".
  const kxString& GetPercentText() const;

  void RestartTimer();
  void UpdateCancelable();

protected:
  // Called by the display itself while shown: begin when a run starts, end
  // when it returns to idle or a cancellation arrives, update after a change,
  // idle on each refresh while every open level is cancelable.
  virtual void OnBegin();
  virtual void OnEnd();
  virtual void OnUpdate();
  virtual void OnIdle();

private:
  bool IsIdle() const;
  void ComputeFraction();
  void ComputeTitle();

  // Cumulative step boundaries of weighted levels, indexed by level; empty
  // for a level of equal steps, never longer than the number of open levels.
  std::vector<std::vector<uint64_t>> mStepBoundaries;
  std::vector<uint64_t> mTotals;
  std::vector<uint64_t> mCounts;
  std::vector<kxString> mNames;
  std::vector<bool> mCancelables;
  bool mCancelRequested = false;
  kxStopWatch mStopWatch;
  double mLastRefresh = 0;
  bool mShown = true;
  int32_t mMinimum;
  int32_t mMaximum;
  float mFraction = 0;
  kxString mPercentText;
  kxString mTitle;
  bool mAllCancelable = true;
  bool mEnabled = true;
};
