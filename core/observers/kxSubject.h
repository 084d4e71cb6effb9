#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class kxObserver;

// Subject side of the synchronous observer pattern. Notify calls the attached
// observers' Update on the notifying thread, in the order of their addresses
// (not of attachment), skipping the observer named as the source. Attaching or
// detaching from either side updates both; each side detaches from the other
// when destroyed. Neither side owns the other.
//
// The conversion queue notifies from its worker threads while windows attach
// and detach on the GUI thread, so the subject guards its bookkeeping with its
// own lock, which is never held while an observer runs. Notify walks a
// snapshot and checks before each call that the observer is still attached and
// pending, so an observer may detach or destroy itself or others inside its
// OnUpdate. Detach returns only after the calls of that observer running on
// other threads have returned, so the observer may be destroyed right after;
// an OnUpdate must therefore never wait for a thread that is detaching it.
// A subject must outlive every Notify running on it.
class kxSubject
{
public:
  kxSubject();
  // The copy notifies the same observers as the original.
  kxSubject(const kxSubject& other);
  kxSubject& operator=(const kxSubject& other);
  virtual ~kxSubject();

  // Null does nothing; an observer is attached at most once.
  virtual void Attach(kxObserver* observer);
  virtual void Detach(kxObserver* observer);
  virtual void DetachAll();
  // MarkPending, then NotifyPending. A null source notifies every observer.
  virtual void Notify(kxObserver* source);

  // Marks every observer but the source pending.
  void MarkPending(kxObserver* source);
  // Updates every pending observer but the source. Observers attached during
  // the pass are not pending and so are not called in it.
  void NotifyPending(kxObserver* source);
  // Clearing inside an update running on this thread clears only the marks
  // that update was started for: a mark set meanwhile by another thread stays
  // pending, so that thread's pass still calls the observer. Unattached
  // observers are ignored.
  void SetPending(kxObserver* observer, bool pending);
  bool IsPending(kxObserver* observer) const;
  bool HasObservers() const;

private:
  // Pending while the latest mark is newer than the latest mark served.
  struct cEntry
  {
    uint64_t mMarked = 0;
    uint64_t mServed = 0;
  };
  // An update in progress: Detach waits for those of other threads.
  struct cCall
  {
    kxObserver* mObserver;
    std::thread::id mThread;
    uint64_t mMarked;
  };
  class cCallScope;

  std::vector<kxObserver*> GetObservers() const;
  bool IsCalledOnOtherThread(kxObserver* observer) const;

  mutable std::mutex mMutex;
  std::condition_variable mCallEnded;
  std::map<kxObserver*, cEntry> mObservers;
  std::vector<cCall> mCalls;
  uint64_t mLastMark = 0;
};
