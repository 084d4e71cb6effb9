#include "kxObserver.h"

#include "kxSubject.h"

kxObserver::kxObserver() = default;

kxObserver::kxObserver(const kxObserver& other)
{
  AttachSubjects(other.GetSubjects());
}

kxObserver& kxObserver::operator=(const kxObserver& other)
{
  if (&other == this)
    return *this;
  std::set<kxSubject*> subjects = other.GetSubjects();
  DetachAll();
  AttachSubjects(subjects);
  return *this;
}

kxObserver::~kxObserver()
{
  DetachAll();
}

void kxObserver::AttachSubjects(const std::set<kxSubject*>& subjects)
{
  for (kxSubject* subject : subjects)
    AttachSubject(subject);
}

void kxObserver::AttachSubject(kxSubject* subject)
{
  if (!subject)
    return;
  bool inserted = false;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    inserted = mSubjects.insert(subject).second;
  }
  if (inserted)
    subject->Attach(this);
}

void kxObserver::DetachSubject(kxSubject* subject)
{
  if (!subject)
    return;
  bool removed = false;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    removed = mSubjects.erase(subject) > 0;
  }
  if (removed)
    subject->Detach(this);
}

void kxObserver::DetachAll()
{
  std::set<kxSubject*> subjects;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    subjects.swap(mSubjects);
  }
  for (kxSubject* subject : subjects)
    subject->Detach(this);
}

void kxObserver::Update(kxSubject* subject)
{
  if (!subject)
    return;
  OnUpdate(subject);
  // Only the address is used from here on: OnUpdate may have destroyed this
  // observer, and the subject then ignores an observer it no longer holds.
  subject->SetPending(this, false);
}

void kxObserver::OnUpdate(kxSubject* subject)
{
}

bool kxObserver::IsAttached(kxSubject* subject) const
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mSubjects.count(subject) > 0;
}

bool kxObserver::IsUpdatePending(kxSubject* subject) const
{
  return subject && subject->IsPending(const_cast<kxObserver*>(this));
}

std::set<kxSubject*> kxObserver::GetSubjects() const
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mSubjects;
}
