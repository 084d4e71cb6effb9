/*
 * Checks how kxSubject and kxObserver keep their two-sided attachment in step, and what a
 * notification pass does when the set of observers changes under it. The tests attach small
 * observers that count their calls or run an action inside OnUpdate, then compare the counts and
 * attachment queries from both sides. Later tests bring in other threads, first to set a pending
 * mark during an update, then to run passes while observers attach, detach and die. The last test
 * covers subjects that carry a value.
 */
#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kxObserver.h"
#include "kxSectionContainer.h"
#include "kxSubject.h"
#include "kxSubjectTemplate.h"

namespace
{
// Counts its updates and runs an optional action inside each.
class cObserver : public kxObserver
{
public:
  // Detaches here because mAction is gone and OnUpdate no longer dispatches to this class once the
  // base destructor runs.
  ~cObserver() override { DetachAll(); }

  void OnUpdate(kxSubject* subject) override
  {
    // Counted before the action, so an action can read which update it is in. No member is touched
    // after the action returns, because an action may destroy this observer.
    ++mUpdates;
    if (mAction)
      mAction(subject);
  }

  int mUpdates = 0;
  std::function<void(kxSubject*)> mAction;
};
} // namespace

TEST(kxObserver, AttachingTwiceFromEitherSideKeepsOneEntryAndOneDetachRemovesBoth)
{
  for (bool fromSubject : {true, false})
  {
    SCOPED_TRACE(fromSubject ? "from the subject" : "from the observer");
    kxSubject subject;
    cObserver observer;
    for (int i = 0; i < 2; ++i)
      if (fromSubject)
        subject.Attach(&observer);
      else
        observer.AttachSubject(&subject);
    EXPECT_TRUE(observer.IsAttached(&subject));
    // A duplicate entry would show up here as a count of 2.
    subject.Notify(nullptr);
    EXPECT_EQ(observer.mUpdates, 1);

    if (fromSubject)
      subject.Detach(&observer);
    else
      observer.DetachSubject(&subject);
    EXPECT_FALSE(observer.IsAttached(&subject));
    EXPECT_FALSE(subject.HasObservers());
  }
}

TEST(kxObserver, DestroyingEitherSideDetachesItFromTheOther)
{
  cObserver survivor;
  auto subject = std::make_unique<kxSubject>();
  kxSubject other;
  survivor.AttachSubjects({subject.get(), &other});
  {
    // Leaves through its own destructor at the end of the scope. The survivor still keeps the
    // subject occupied, so only the check after the survivor's detach proves that this one is gone
    // too.
    cObserver shortLived;
    other.Attach(&shortLived);
  }
  EXPECT_TRUE(other.HasObservers());
  other.Detach(&survivor);
  EXPECT_FALSE(other.HasObservers());

  // Keeps the address so that the survivor can still be asked about the subject after its
  // destruction.
  kxSubject* destroyed = subject.get();
  subject.reset();
  EXPECT_FALSE(survivor.IsAttached(destroyed));
  other.Attach(&survivor);
  survivor.DetachAll();
  EXPECT_FALSE(other.HasObservers());
}

TEST(kxObserver, NotifySkipsTheSourceAndNullNotifiesEveryone)
{
  kxSubject subject;
  cObserver first, second;
  subject.Attach(&first);
  subject.Attach(&second);
  subject.Notify(&first);
  EXPECT_EQ(first.mUpdates, 0);
  EXPECT_EQ(second.mUpdates, 1);
  subject.Notify(nullptr);
  EXPECT_EQ(first.mUpdates, 1);
  EXPECT_EQ(second.mUpdates, 2);
  EXPECT_FALSE(first.IsUpdatePending(&subject));
}

TEST(kxObserver, ObserversAreCalledInAddressOrder)
{
  kxSubject subject;
  std::vector<cObserver> observers(4);
  std::vector<kxObserver*> calls;
  // Attaches from the highest address to the lowest, so calling in order of attachment would give
  // 3, 2, 1, 0 instead of the expected 0, 1, 2, 3.
  for (auto it = observers.rbegin(); it != observers.rend(); ++it)
  {
    it->mAction = [&calls, observer = &*it](kxSubject*) { calls.push_back(observer); };
    subject.Attach(&*it);
  }
  subject.Notify(nullptr);
  EXPECT_EQ(calls,
            (std::vector<kxObserver*>{&observers[0], &observers[1], &observers[2], &observers[3]}));
}

TEST(kxObserver, ObserverAttachedDuringAPassIsNotCalledInIt)
{
  kxSubject subject;
  cObserver attaching, late;
  // The second pass attaches the same observer again, which must not add a second call.
  attaching.mAction = [&](kxSubject* notifying) { notifying->Attach(&late); };
  subject.Attach(&attaching);
  subject.Notify(nullptr);
  EXPECT_EQ(late.mUpdates, 0);
  subject.Notify(nullptr);
  EXPECT_EQ(late.mUpdates, 1);
}

TEST(kxObserver, NestedNotifyUpdatesEveryoneOnceAndTheOuterPassNoMore)
{
  kxSubject subject;
  std::vector<cObserver> observers(3);
  for (auto& observer : observers)
    subject.Attach(&observer);
  bool nested = false;
  observers[1].mAction = [&](kxSubject* notifying) {
    if (nested)
      return;
    // Set before the nested call, since that pass runs this same action again and would otherwise
    // recurse without end.
    nested = true;
    notifying->Notify(nullptr);
  };
  subject.Notify(nullptr);
  // The first observer is called by both passes because it ran before the nesting.
  EXPECT_EQ(observers[0].mUpdates, 2);
  EXPECT_EQ(observers[1].mUpdates, 2);
  // The nested pass has already updated this observer, so the outer pass finds nothing left to
  // deliver when it resumes.
  EXPECT_EQ(observers[2].mUpdates, 1);
}

TEST(kxObserver, CopiesShareTheAttachments)
{
  cObserver first, second;
  kxSubject original;
  original.Attach(&first);
  original.Attach(&second);

  kxSubject copy(original);
  kxSubject assigned;
  // Attached only to the target of the assignment, to show that assigning replaces the old
  // observers instead of merging them.
  cObserver dropped;
  assigned.Attach(&dropped);
  assigned = original;
  EXPECT_FALSE(dropped.IsAttached(&assigned));
  for (cObserver* observer : {&first, &second})
  {
    EXPECT_TRUE(observer->IsAttached(&original));
    EXPECT_TRUE(observer->IsAttached(&copy));
    EXPECT_TRUE(observer->IsAttached(&assigned));
  }
  copy.Notify(nullptr);
  EXPECT_EQ(first.mUpdates, 1);
  EXPECT_EQ(second.mUpdates, 1);

  cObserver observerCopy(first);
  EXPECT_TRUE(observerCopy.IsAttached(&original));
  EXPECT_TRUE(observerCopy.IsAttached(&assigned));
}

TEST(kxObserver, UpdatesMayDetachOrDestroyThemselvesAndOthers)
{
  enum class cAction
  {
    DetachSelf,
    DetachOther,
    DestroySelf,
    DestroyOther
  };
  for (cAction action :
       {cAction::DetachSelf, cAction::DetachOther, cAction::DestroySelf, cAction::DestroyOther})
  {
    SCOPED_TRACE(static_cast<int>(action));
    kxSubject subject;
    // Three observers so that the acting one has neighbours on both sides.
    std::vector<std::unique_ptr<cObserver>> observers;
    for (int i = 0; i < 3; ++i)
      observers.push_back(std::make_unique<cObserver>());
    // Calls follow address order, so sorting the pointers puts the acting observer in the middle:
    // index 0 has already run when it acts, and index 2 is still to come.
    std::sort(observers.begin(), observers.end());
    int othersUpdates = 0;
    for (auto& observer : observers)
      subject.Attach(observer.get());
    observers[0]->mAction = [&](kxSubject*) { ++othersUpdates; };
    observers[2]->mAction = [&](kxSubject*) { ++othersUpdates; };
    observers[1]->mAction = [&](kxSubject* notifying) {
      switch (action)
      {
      case cAction::DetachSelf:
        notifying->Detach(observers[1].get());
        break;
      case cAction::DetachOther:
        notifying->Detach(observers[2].get());
        break;
      case cAction::DestroySelf:
        observers[1].reset();
        break;
      case cAction::DestroyOther:
        observers[2].reset();
        break;
      }
    };
    subject.Notify(nullptr);
    bool otherGone = action == cAction::DetachOther || action == cAction::DestroyOther;
    // If the other is gone, only index 0 counts, giving 1; otherwise both neighbours count, giving
    // 2. The second pass adds the same amount again, hence 2 or 4 below.
    EXPECT_EQ(othersUpdates, otherGone ? 1 : 2);
    // Null after DestroySelf, which leaves nothing to query.
    if (observers[1])
      EXPECT_EQ(observers[1]->IsAttached(&subject), action != cAction::DetachSelf);
    subject.Notify(nullptr);
    EXPECT_EQ(othersUpdates, otherGone ? 2 : 4);
  }
}

TEST(kxObserver, MarkSetWhileAnUpdateRunsStaysPendingAfterIt)
{
  // Another thread's notification that arrives while this observer is being
  // updated must not be swallowed by the end of that update.
  kxSubject subject;
  cObserver observer;
  subject.Attach(&observer);
  observer.mAction = [&](kxSubject*) {
    // Marks only during the first update, or the second would leave a new mark. Waiting ensures
    // the mark lands before this update ends, and it also requires that MarkPending does not block
    // until the running update finishes, which would deadlock.
    if (observer.mUpdates == 1)
      std::async(std::launch::async, [&] { subject.MarkPending(nullptr); }).wait();
  };
  subject.Notify(nullptr);
  EXPECT_EQ(observer.mUpdates, 1);
  EXPECT_TRUE(observer.IsUpdatePending(&subject));
  subject.NotifyPending(nullptr);
  EXPECT_EQ(observer.mUpdates, 2);
  EXPECT_FALSE(observer.IsUpdatePending(&subject));
}

namespace
{
// Records every violation of "no call after Detach has returned".
class cGuardedObserver : public kxObserver
{
public:
  explicit cGuardedObserver(std::atomic<int>& violations) : mViolations(violations) {}

  ~cGuardedObserver() override
  {
    // The flag may be set only once this has returned, because it stands for the moment after
    // which no call may start or still be running.
    DetachAll();
    mDetached = true;
    if (mCallsRunning != 0)
      ++mViolations;
  }

  void OnUpdate(kxSubject*) override
  {
    ++mCallsRunning;
    if (mDetached)
      ++mViolations;
    // Gives a detaching thread the chance to finish in mid-call, which the second check would then
    // catch.
    std::this_thread::yield();
    if (mDetached)
      ++mViolations;
    --mCallsRunning;
  }

private:
  std::atomic<int>& mViolations;
  std::atomic<int> mCallsRunning{0};
  std::atomic<bool> mDetached{false};
};
} // namespace

TEST(kxObserver, NotifyFromWorkersIsSafeAgainstAttachDetachAndDestruction)
{
  kxSubject subject;
  std::atomic<int> violations{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> notifiers;
  for (int i = 0; i < 3; ++i)
    notifiers.emplace_back([&] {
      while (!stop)
        subject.Notify(nullptr);
    });

  // Lives through all rounds, so one object is attached and detached repeatedly while the other
  // observer is created and destroyed in each round.
  cGuardedObserver resident(violations);
  for (int round = 0; round < 1000; ++round)
  {
    auto observer = std::make_unique<cGuardedObserver>(violations);
    observer->AttachSubject(&subject);
    subject.Attach(&resident);
    std::this_thread::yield();
    if (round % 2 == 0)
      subject.Detach(&resident);
    else
      resident.DetachSubject(&subject);
    // Destroys an attached observer while the notifiers are still running, so its destructor has
    // to do the detaching.
    observer.reset();
  }
  stop = true;
  for (auto& notifier : notifiers)
    notifier.join();
  EXPECT_EQ(violations.load(), 0);
  EXPECT_FALSE(subject.HasObservers());
}

TEST(kxSubjectTemplate, ObserversReadTheValueStoredBeforeNotify)
{
  kxSectionContainer preferences;
  kxSubjectTemplate<kxSectionContainer*> subject;
  EXPECT_EQ(subject.GetValue(), nullptr);
  cObserver observer;
  kxSectionContainer* seen = nullptr;
  // The update receives only the base subject, so the action compares addresses and reads the
  // value through the typed one.
  observer.mAction = [&](kxSubject* notifying) {
    if (notifying == &subject)
      seen = subject.GetValue();
  };
  subject.Attach(&observer);
  subject.SetValue(&preferences);
  subject.Notify(nullptr);
  EXPECT_EQ(seen, &preferences);

  kxSubjectTemplate<bool> running;
  running.SetValue(true);
  running.Attach(&observer);
  // A copy takes over both the stored value and the attachments.
  kxSubjectTemplate<bool> copy(running);
  EXPECT_TRUE(copy.GetValue());
  EXPECT_TRUE(observer.IsAttached(&copy));
}
