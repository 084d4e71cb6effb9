#include "kxAdvertRequest.h"

#include "kxPreferencesApplication.h"
#include "kxStringTools.h"

bool kxAdvertRequest::IsDue() const
{
  if (always)
    return true;
  const kxSectionContainer* preferences = kxPreferencesApplication::GetInstance()->GetSectionContainer();
  return kxIsUploadIntervalDue(kxTimeInfo(preferences->GetParameter("DataCollection", timeKey)),
                               preferences->GetParameter("DataCollection", intervalKey));
}

bool kxIsUploadIntervalDue(const kxTimeInfo& last, const kxString& interval)
{
  const kxString word = kxToLower(interval);
  if (word == "once")
    return last == kxTimeInfo("1970-01-01 00:00:00.000");
  int32_t days = 0;
  if (word == "daily")
    days = 1;
  else if (word == "weekly")
    days = 7;
  else
    return false;
  kxTimeInfo earliest;
  earliest.SetNow();
  earliest.AddDays(-days);
  return earliest.IsLater(last);
}
