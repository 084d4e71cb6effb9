#include "kxSubject.h"

#include <algorithm>

#include "kxObserver.h"

// Registers an update for the time it runs; ends it also when OnUpdate throws.
class kxSubject::cCallScope
{
public:
  cCallScope(kxSubject& subject, kxObserver* observer) : mSubject(subject), mObserver(observer) {}
  cCallScope(const cCallScope&) = delete;
  cCallScope& operator=(const cCallScope&) = delete;

  ~cCallScope()
  {
    std::lock_guard<std::mutex> lock(mSubject.mMutex);
    auto& calls = mSubject.mCalls;
    auto thread = std::this_thread::get_id();
    auto found = std::find_if(calls.rbegin(), calls.rend(), [&](const cCall& call) {
      return call.mObserver == mObserver && call.mThread == thread;
    });
    calls.erase(std::next(found).base());
    mSubject.mCallEnded.notify_all();
  }

private:
  kxSubject& mSubject;
  kxObserver* mObserver;
};

kxSubject::kxSubject() = default;

kxSubject::kxSubject(const kxSubject& other)
{
  for (kxObserver* observer : other.GetObservers())
    Attach(observer);
}

kxSubject& kxSubject::operator=(const kxSubject& other)
{
  if (&other == this)
    return *this;
  std::vector<kxObserver*> observers = other.GetObservers();
  DetachAll();
  for (kxObserver* observer : observers)
    Attach(observer);
  return *this;
}

kxSubject::~kxSubject()
{
  DetachAll();
}

void kxSubject::Attach(kxObserver* observer)
{
  if (!observer)
    return;
  bool inserted = false;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    inserted = mObservers.emplace(observer, cEntry()).second;
  }
  if (inserted)
    observer->AttachSubject(this);
}

void kxSubject::Detach(kxObserver* observer)
{
  if (!observer)
    return;
  bool removed = false;
  {
    std::unique_lock<std::mutex> lock(mMutex);
    removed = mObservers.erase(observer) > 0;
    mCallEnded.wait(lock, [&] { return !IsCalledOnOtherThread(observer); });
  }
  if (removed)
    observer->DetachSubject(this);
}

void kxSubject::DetachAll()
{
  std::map<kxObserver*, cEntry> observers;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    observers.swap(mObservers);
  }
  for (const auto& entry : observers)
    entry.first->DetachSubject(this);
}

void kxSubject::Notify(kxObserver* source)
{
  MarkPending(source);
  NotifyPending(source);
}

void kxSubject::MarkPending(kxObserver* source)
{
  std::lock_guard<std::mutex> lock(mMutex);
  ++mLastMark;
  for (auto& [observer, entry] : mObservers)
    if (observer == source)
      entry.mServed = entry.mMarked;
    else
      entry.mMarked = mLastMark;
}

void kxSubject::NotifyPending(kxObserver* source)
{
  for (kxObserver* observer : GetObservers())
  {
    if (observer == source)
      continue;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      auto found = mObservers.find(observer);
      if (found == mObservers.end() || found->second.mMarked <= found->second.mServed)
        continue;
      mCalls.push_back({observer, std::this_thread::get_id(), found->second.mMarked});
    }
    cCallScope call(*this, observer);
    observer->Update(this);
  }
}

void kxSubject::SetPending(kxObserver* observer, bool pending)
{
  std::lock_guard<std::mutex> lock(mMutex);
  auto found = mObservers.find(observer);
  if (found == mObservers.end())
    return;
  cEntry& entry = found->second;
  if (pending)
  {
    entry.mMarked = ++mLastMark;
    return;
  }
  auto thread = std::this_thread::get_id();
  auto call = std::find_if(mCalls.rbegin(), mCalls.rend(), [&](const cCall& running) {
    return running.mObserver == observer && running.mThread == thread;
  });
  entry.mServed = std::max(entry.mServed, call == mCalls.rend() ? entry.mMarked : call->mMarked);
}

bool kxSubject::IsPending(kxObserver* observer) const
{
  std::lock_guard<std::mutex> lock(mMutex);
  auto found = mObservers.find(observer);
  return found != mObservers.end() && found->second.mMarked > found->second.mServed;
}

bool kxSubject::HasObservers() const
{
  std::lock_guard<std::mutex> lock(mMutex);
  return !mObservers.empty();
}

std::vector<kxObserver*> kxSubject::GetObservers() const
{
  std::lock_guard<std::mutex> lock(mMutex);
  std::vector<kxObserver*> observers;
  observers.reserve(mObservers.size());
  for (const auto& entry : mObservers)
    observers.push_back(entry.first);
  return observers;
}

bool kxSubject::IsCalledOnOtherThread(kxObserver* observer) const
{
  auto thread = std::this_thread::get_id();
  return std::any_of(mCalls.begin(), mCalls.end(), [&](const cCall& call) {
    return call.mObserver == observer && call.mThread != thread;
  });
}
