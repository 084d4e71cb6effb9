#pragma once

#include <mutex>

#include "kxJobInfo.h"
#include "kxSubject.h"

// A subject that carries the job a notification is about. Notifications of
// one subject are serialised, so inside OnUpdate GetJobInfo is the job of
// that very notification even while several worker threads notify; an
// observer that reads the job later must copy it while it is notified.
class kxSubjectFileConvertInfo : public kxSubject
{
public:
  kxSubjectFileConvertInfo() = default;
  // The copy notifies the same observers and carries a copy of the job.
  kxSubjectFileConvertInfo(const kxSubjectFileConvertInfo& other);
  kxSubjectFileConvertInfo& operator=(const kxSubjectFileConvertInfo& other);
  ~kxSubjectFileConvertInfo() override = default;

  const kxJobInfo& GetJobInfo() const;
  // Stores the job and notifies every observer with it.
  void NotifyJob(const kxJobInfo& job);

private:
  // Held while a notification runs; recursive so that an observer may cause
  // another notification of this subject on its own thread.
  mutable std::recursive_mutex mNotifyMutex;
  kxJobInfo mJobInfo;
};
