#pragma once

#include <mutex>
#include <set>

class kxSubject;

// Observer side of the synchronous observer pattern (see kxSubject). Concrete
// observers override OnUpdate and tell their subjects apart by address. One
// whose OnUpdate uses members of the derived class calls DetachAll in its own
// destructor, before those members are gone.
class kxObserver
{
public:
  kxObserver();
  // The copy is attached to the same subjects as the original.
  kxObserver(const kxObserver& other);
  kxObserver& operator=(const kxObserver& other);
  virtual ~kxObserver();

  virtual void AttachSubjects(const std::set<kxSubject*>& subjects);
  // Null does nothing; a subject is attached at most once.
  virtual void AttachSubject(kxSubject* subject);
  virtual void DetachSubject(kxSubject* subject);
  virtual void DetachAll();
  // OnUpdate, then clears this observer's pending mark on the subject.
  virtual void Update(kxSubject* subject);
  // Runs on the notifying thread.
  virtual void OnUpdate(kxSubject* subject);

  bool IsAttached(kxSubject* subject) const;
  bool IsUpdatePending(kxSubject* subject) const;

private:
  std::set<kxSubject*> GetSubjects() const;

  mutable std::mutex mMutex;
  std::set<kxSubject*> mSubjects;
};
