#include "kxProgressDisplaySubject.h"

#include <mutex>
#include <set>

namespace
{
struct cLiveInstances
{
  std::mutex mMutex;
  std::set<kxProgressDisplaySubject*> mInstances;
};

cLiveInstances& GetLiveInstances()
{
  static cLiveInstances live;
  return live;
}
} // namespace

kxProgressDisplaySubject::kxProgressDisplaySubject() : kxProgressDisplay(0, 1000)
{
  cLiveInstances& live = GetLiveInstances();
  std::lock_guard<std::mutex> lock(live.mMutex);
  live.mInstances.insert(this);
}

kxProgressDisplaySubject::~kxProgressDisplaySubject()
{
  cLiveInstances& live = GetLiveInstances();
  std::lock_guard<std::mutex> lock(live.mMutex);
  live.mInstances.erase(this);
}

kxProgressDisplaySubject* kxProgressDisplaySubject::GetInstance()
{
  cLiveInstances& live = GetLiveInstances();
  std::lock_guard<std::mutex> lock(live.mMutex);
  return live.mInstances.empty() ? nullptr : *live.mInstances.rbegin();
}

kxSubject& kxProgressDisplaySubject::GetBeginSubject()
{
  return mBeginSubject;
}

kxSubject& kxProgressDisplaySubject::GetEndSubject()
{
  return mEndSubject;
}

kxSubject& kxProgressDisplaySubject::GetIdleSubject()
{
  return mIdleSubject;
}

kxSubject& kxProgressDisplaySubject::GetUpdateSubject()
{
  return mUpdateSubject;
}

kxString kxProgressDisplaySubject::GetProgressText() const
{
  return GetPercentText();
}

int32_t kxProgressDisplaySubject::GetPosition() const
{
  return GetValue();
}

int32_t kxProgressDisplaySubject::GetMinimum() const
{
  return GetMin();
}

int32_t kxProgressDisplaySubject::GetMaximum() const
{
  return GetMax();
}

void kxProgressDisplaySubject::OnBegin()
{
  mBeginSubject.Notify(nullptr);
}

void kxProgressDisplaySubject::OnEnd()
{
  mEndSubject.Notify(nullptr);
}

void kxProgressDisplaySubject::OnUpdate()
{
  mUpdateSubject.Notify(nullptr);
}

void kxProgressDisplaySubject::OnIdle()
{
  mIdleSubject.Notify(nullptr);
}
