#include "kxConditionCount.h"

#include <algorithm>
#include <condition_variable>

#include "kxMutex.h"

class kxConditionCount::cImpl
{
public:
  kxMutex mMutex;
  std::condition_variable_any mCondition;
  uint64_t mCount = 0;
};

kxConditionCount::kxConditionCount() : mImpl(std::make_shared<cImpl>())
{
}

void kxConditionCount::Add(uint64_t n)
{
  std::lock_guard<kxMutex> lock(mImpl->mMutex);
  mImpl->mCount += n;
  mImpl->mCondition.notify_all();
}

void kxConditionCount::Increment()
{
  Add(1);
}

void kxConditionCount::WaitFor(uint64_t target, const cProgress& progress) const
{
  std::unique_lock<kxMutex> lock(mImpl->mMutex);
  uint64_t reached = std::min(target, mImpl->mCount);
  if (reached != 0 && progress)
    progress(reached);
  while (reached < target)
  {
    mImpl->mCondition.wait(lock);
    uint64_t delta = mImpl->mCount - reached;
    if (delta != 0 && progress)
      progress(delta);
    reached = mImpl->mCount;
  }
}
