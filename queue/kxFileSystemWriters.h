#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

// The queue's converter children by the file system they write to, so that
// an image that ran out of room beside others can run once more alone:
// their files may have taken the room it needed, and a second run beside
// others could fail as the first did. A child counts from before it starts
// until its temporary is gone. Any thread may call it.
class kxFileSystemWriters
{
public:
  using cCancelled = std::function<bool()>;

  // A child is to write on `device`. Waits while an image runs there alone
  // or waits to (`onWait` is called once, without the lock, before such a
  // wait). Returns the claim; 0 when `cancelled` turned true meanwhile.
  uint64_t Join(dev_t device, const cCancelled& cancelled, const std::function<void()>& onWait);
  // An image that ran out of room beside others is to run again on
  // `device`: waits until no other child writes there, and keeps later
  // ones off it until the claim ends. Returns the claim; 0 when `cancelled`
  // turned true meanwhile.
  uint64_t JoinAlone(dev_t device, const cCancelled& cancelled);
  // Ends `claim`; whether another child wrote on its file system while it
  // was held.
  bool Leave(uint64_t claim);
  // Wakes every wait to ask its `cancelled` again.
  void WakeWaiting();

private:
  struct cClaim
  {
    dev_t mDevice = 0;
    bool mAlone = false;
    // Another claim on the same file system was held at the same time.
    bool mShared = false;
  };

  // Whether a claim on `device` is held, by an image alone when `alone`.
  // Called with mMutex held.
  bool IsHeld(dev_t device, bool alone) const;
  // Called with mMutex held.
  uint64_t Add(dev_t device, bool alone);

  std::mutex mMutex;
  // A claim ended, an image began to wait to run alone, or a cancel.
  std::condition_variable mChanged;
  std::map<uint64_t, cClaim> mClaims;
  // Images waiting to run alone, by file system.
  std::map<dev_t, uint64_t> mWaitingAlone;
  uint64_t mLastClaim = 0;
};
