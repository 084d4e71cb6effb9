#include "kxSubjectFileConvertInfo.h"

kxSubjectFileConvertInfo::kxSubjectFileConvertInfo(const kxSubjectFileConvertInfo& other)
  : kxSubject(other)
{
  std::lock_guard<std::recursive_mutex> lock(other.mNotifyMutex);
  mJobInfo = other.mJobInfo;
}

kxSubjectFileConvertInfo& kxSubjectFileConvertInfo::operator=(const kxSubjectFileConvertInfo& other)
{
  if (&other == this)
    return *this;
  kxSubject::operator=(other);
  kxJobInfo job;
  {
    std::lock_guard<std::recursive_mutex> lock(other.mNotifyMutex);
    job = other.mJobInfo;
  }
  std::lock_guard<std::recursive_mutex> lock(mNotifyMutex);
  mJobInfo = std::move(job);
  return *this;
}

const kxJobInfo& kxSubjectFileConvertInfo::GetJobInfo() const
{
  return mJobInfo;
}

void kxSubjectFileConvertInfo::NotifyJob(const kxJobInfo& job)
{
  std::lock_guard<std::recursive_mutex> lock(mNotifyMutex);
  mJobInfo = job;
  Notify(nullptr);
}
