#include "kxProgressDisplay.h"

#include <algorithm>
#include <utility>

#include "kxInterruptedException.h"
#include "kxStringConvert.h"

namespace
{
// 0.1 s as stored in single precision, slightly above the double 0.1.
const double kRefreshInterval = static_cast<double>(0.1f);
} // namespace

kxProgressDisplay::kxProgressDisplay(int32_t minimum, int32_t maximum, kxStopWatch::cClock clock)
  : mTotals{1}, mCounts{0}, mNames{kxString()}, mCancelables{true}, mStopWatch(false, std::move(clock)),
    mMinimum(minimum), mMaximum(maximum)
{
}

kxProgressDisplay::~kxProgressDisplay() = default;

void kxProgressDisplay::Show()
{
  mShown = true;
}

void kxProgressDisplay::Hide()
{
  mShown = false;
}

bool kxProgressDisplay::IsShown() const
{
  return mShown;
}

void kxProgressDisplay::Start(uint64_t total, const kxString& name, bool cancelable)
{
  if (IsIdle())
  {
    mCancelRequested = false;
    ComputeFraction();
    RestartTimer();
    if (mShown)
      OnBegin();
  }
  mTotals.push_back(total);
  mCounts.push_back(0);
  mNames.push_back(name);
  mCancelables.push_back(cancelable);
  ComputeTitle();
  UpdateCancelable();
  if (mShown)
    OnUpdate();
}

void kxProgressDisplay::Start(const std::vector<uint64_t>& weights, const kxString& name, bool cancelable)
{
  std::vector<uint64_t> boundaries{0};
  for (uint64_t weight : weights)
    boundaries.push_back(boundaries.back() + weight);
  mStepBoundaries.resize(mTotals.size() + 1);
  mStepBoundaries.back() = std::move(boundaries);
  Start(weights.size(), name, cancelable);
}

void kxProgressDisplay::Stop()
{
  if (IsIdle())
    return;
  mTotals.pop_back();
  mCounts.pop_back();
  mNames.pop_back();
  mCancelables.pop_back();
  if (mStepBoundaries.size() > mTotals.size())
    mStepBoundaries.resize(mTotals.size());
  ComputeTitle();
  UpdateCancelable();
  if (mShown)
    OnUpdate();
  if (IsIdle() && mShown)
    OnEnd();
}

void kxProgressDisplay::Increment(uint64_t count)
{
  mCounts.back() += count;
  double elapsed = mStopWatch.GetElapsed();
  if (elapsed - mLastRefresh <= kRefreshInterval && mCounts.back() != mTotals.back())
    return;
  ComputeFraction();
  if (!mShown)
  {
    mLastRefresh = elapsed;
    return;
  }
  OnUpdate();
  bool allCancelable = mAllCancelable;
  if (allCancelable)
    OnIdle();
  mLastRefresh = mStopWatch.GetElapsed();
  if (allCancelable && mCancelRequested)
    throw kxInterruptedException("");
}

void kxProgressDisplay::SetText(const kxString& name)
{
  mNames.back() = name;
  ComputeTitle();
  if (mShown)
    OnUpdate();
}

void kxProgressDisplay::Cancel()
{
  mCancelRequested = true;
  if (mShown)
    OnEnd();
}

bool kxProgressDisplay::IsCancelRequested() const
{
  return mCancelRequested;
}

bool kxProgressDisplay::IsCancelable() const
{
  return mAllCancelable;
}

bool kxProgressDisplay::IsEnabled() const
{
  return mEnabled;
}

void kxProgressDisplay::SetEnabled(bool enabled)
{
  mEnabled = enabled;
}

int32_t kxProgressDisplay::GetValue() const
{
  float range = static_cast<float>(mMaximum) - static_cast<float>(mMinimum);
  return mMinimum + static_cast<int32_t>(range * mFraction + 0.5f);
}

int32_t kxProgressDisplay::GetMin() const
{
  return mMinimum;
}

int32_t kxProgressDisplay::GetMax() const
{
  return mMaximum;
}

const kxString& kxProgressDisplay::GetText() const
{
  return mTitle;
}

const kxString& kxProgressDisplay::GetPercentText() const
{
  return mPercentText;
}

void kxProgressDisplay::RestartTimer()
{
  mStopWatch.Reset();
  mStopWatch.Start();
  mLastRefresh = 0;
}

void kxProgressDisplay::UpdateCancelable()
{
  mAllCancelable = std::all_of(
    mCancelables.begin() + 1, mCancelables.end(), [](bool flag) { return flag; });
}

void kxProgressDisplay::OnBegin()
{
}

void kxProgressDisplay::OnEnd()
{
}

void kxProgressDisplay::OnUpdate()
{
}

void kxProgressDisplay::OnIdle()
{
}

bool kxProgressDisplay::IsIdle() const
{
  return mTotals.size() == 1;
}

void kxProgressDisplay::ComputeFraction()
{
  // Each level fills the current step of the level above it.
  float fraction = 0;
  float share = 1;
  for (size_t level = 1; level < mTotals.size(); ++level)
  {
    uint64_t total = mTotals[level];
    uint64_t count = mCounts[level];
    if (total == 0)
      continue;
    const std::vector<uint64_t>* boundaries =
      level < mStepBoundaries.size() && !mStepBoundaries[level].empty() ? &mStepBoundaries[level]
                                                                        : nullptr;
    if (boundaries && count < total && boundaries->back() > 0)
    {
      float sum = static_cast<float>(boundaries->back());
      float low = static_cast<float>((*boundaries)[count]) / sum;
      float high = static_cast<float>((*boundaries)[count + 1]) / sum;
      fraction += std::min(1.0f, low) * share;
      share *= high - low;
    }
    else
    {
      fraction += std::min(1.0f, static_cast<float>(count) / static_cast<float>(total)) * share;
      share /= static_cast<float>(total);
    }
  }
  mFraction = fraction;
  mPercentText = "Progress " + kxToString(fraction * 100.0f, 0) + "%";
}

void kxProgressDisplay::ComputeTitle()
{
  mTitle.clear();
  for (size_t level = 1; level < mNames.size(); ++level)
  {
    if (mNames[level].empty())
      continue;
    if (!mTitle.empty())
      mTitle += " / ";
    mTitle += mNames[level];
  }
  mTitle += "...";
}
