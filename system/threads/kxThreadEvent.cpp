/*
 * The flag is written and tested under one mutex, so a Set that falls between a waiter's test and
 * its sleep cannot be missed.
 */
#include "kxThreadEvent.h"

#include <condition_variable>

#include "kxMutex.h"

class kxThreadEvent::cImpl
{
public:
  kxMutex mMutex;
  std::condition_variable_any mCondition;
  bool mSet = false;
};

kxThreadEvent::kxThreadEvent() : mImpl(std::make_shared<cImpl>())
{
}

void kxThreadEvent::Set()
{
  std::lock_guard<kxMutex> lock(mImpl->mMutex);
  if (mImpl->mSet)
    return;
  mImpl->mSet = true;
  mImpl->mCondition.notify_all();
}

void kxThreadEvent::Wait() const
{
  std::unique_lock<kxMutex> lock(mImpl->mMutex);
  mImpl->mCondition.wait(lock, [this] { return mImpl->mSet; });
}
