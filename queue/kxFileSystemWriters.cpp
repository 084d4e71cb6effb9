/*
 * Keeps a table of claims per device under one mutex: waiters sleep on one condition variable and
 * test the table again whenever a claim ends or a cancel wakes them.
 */
#include "kxFileSystemWriters.h"

#include <algorithm>

uint64_t kxFileSystemWriters::Join(dev_t device, const cCancelled& cancelled,
                                   const std::function<void()>& onWait)
{
  std::unique_lock<std::mutex> lock(mMutex);
  bool told = false;
  while (!cancelled() && (mWaitingAlone.count(device) != 0 || IsHeld(device, true)))
  {
    if (!told)
    {
      told = true;
      lock.unlock();
      onWait();
      lock.lock();
      // The table may have changed while the lock was dropped, and that wake-up is lost, so test
      // again before sleeping.
      continue;
    }
    mChanged.wait(lock);
  }
  return cancelled() ? 0 : Add(device, false);
}

uint64_t kxFileSystemWriters::JoinAlone(dev_t device, const cCancelled& cancelled)
{
  std::unique_lock<std::mutex> lock(mMutex);
  // Counted before waiting, so new Join calls hold back and the claims already held can drain.
  ++mWaitingAlone[device];
  mChanged.wait(lock, [&] { return cancelled() || !IsHeld(device, false); });
  if (--mWaitingAlone[device] == 0)
    mWaitingAlone.erase(device);
  if (!cancelled())
    return Add(device, true);
  // The children it kept waiting may go.
  mChanged.notify_all();
  return 0;
}

bool kxFileSystemWriters::Leave(uint64_t claim)
{
  std::lock_guard<std::mutex> lock(mMutex);
  const auto found = mClaims.find(claim);
  if (found == mClaims.end())
    return false;
  const bool shared = found->second.mShared;
  mClaims.erase(found);
  mChanged.notify_all();
  return shared;
}

void kxFileSystemWriters::WakeWaiting()
{
  // With the lock taken, a waiter has either yet to test its cancel flag or already sleeps, so no
  // wake-up falls between.
  std::lock_guard<std::mutex> lock(mMutex);
  mChanged.notify_all();
}

bool kxFileSystemWriters::IsHeld(dev_t device, bool alone) const
{
  return std::any_of(
    mClaims.begin(), mClaims.end(),
    [&](const auto& held) { return held.second.mDevice == device && (!alone || held.second.mAlone); });
}

uint64_t kxFileSystemWriters::Add(dev_t device, bool alone)
{
  cClaim claim{device, alone, false};
  // Marks both sides for good: if claim 2 joins claim 1 and leaves, Leave(1) still returns true.
  for (auto& [id, other] : mClaims)
    if (other.mDevice == device)
      other.mShared = claim.mShared = true;
  mClaims.emplace(++mLastClaim, claim);
  return mLastClaim;
}
