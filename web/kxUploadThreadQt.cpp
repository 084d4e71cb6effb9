#include "kxUploadThreadQt.h"

#include "kxEnvProducts.h"
#include "kxHttpFileUploadQt.h"
#include "kxPreferencesApplication.h"
#include "kxSysInfo.h"

namespace
{
const char* const kSection = "DataCollection";

kxString ReadPreference(const char* key, const kxString& absent)
{
  kxPreferencesApplication* application = kxPreferencesApplication::GetInstance();
  if (!application || !application->GetSectionContainer()->HasParameter(kSection, key))
    return absent;
  return application->GetSectionContainer()->GetParameter(kSection, key);
}
} // namespace

kxUploadThreadQt::kxUploadThreadQt(QObject* parent, const cKeys& keys) : QThread(parent), mKeys(keys)
{
  const kxString consent = ReadPreference("UsageDataEnabled", "false");
  mEnabled = consent == "true" || consent == "1";
  mLastUploadTime = kxTimeInfo(ReadPreference(keys.time, "1970-01-01 00:00:00.000"));
  mInterval = ParseInterval(ReadPreference(keys.interval, keys.defaultInterval));
  connect(this, &kxUploadThreadQt::UploadTimeChanged, this, &kxUploadThreadQt::OnUploadTimeChanged);
}

kxUploadThreadQt::~kxUploadThreadQt()
{
  // Never destroyed under a running pass.
  Stop();
}

int kxUploadThreadQt::ParseInterval(const kxString& text)
{
  if (text == "Immediately")
    return 0;
  if (text == "Weekly")
    return 2;
  return 1;
}

kxString kxUploadThreadQt::IntervalToString(int interval)
{
  return interval == 0 ? "Immediately" : interval == 2 ? "Weekly" : "Daily";
}

bool kxUploadThreadQt::IsUploadDue() const
{
  if (mInterval == 0)
    return true;
  kxTimeInfo now;
  now.SetNow();
  kxTimeInfo due = mLastUploadTime;
  due.AddDays(mInterval == 2 ? 7 : 1);
  return now.IsLater(due);
}

void kxUploadThreadQt::SetFinished(bool finished)
{
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mFinished = finished;
  }
  mCondition.notify_all();
}

void kxUploadThreadQt::run()
{
  SetFinished(false);
  mInterface.reset();
  if (mEnabled && IsUploadDue())
  {
    const std::unique_ptr<kxSysInfo> info = kxCreateSysInfo();
    if (UploadFiles(*info))
    {
      mLastUploadTime.SetNow();
      mTimePending.store(true);
      emit UploadTimeChanged();
    }
  }
  SetFinished(true);
}

int32_t kxUploadThreadQt::RunUpload(const std::shared_ptr<kxHttpFileUploadQt>& upload)
{
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mCurrentUpload = upload;
  }
  // A Stop between the stop-flag test and here found no upload to cancel.
  if (mStop.load())
    upload->Cancel();
  if (mInterface)
    upload->UseInterface(*mInterface);
  const int32_t result = upload->Upload();
  if (!mInterface && upload->HasInterface())
    mInterface = upload->GetInterface();
  // The upload's network objects belong to this thread and end here, not
  // with the thread object on the GUI thread.
  std::lock_guard<std::mutex> lock(mMutex);
  mCurrentUpload.reset();
  return result;
}

void kxUploadThreadQt::Stop()
{
  mStop.store(true);
  {
    std::unique_lock<std::mutex> lock(mMutex);
    if (mCurrentUpload)
      mCurrentUpload->Cancel();
    if (isRunning())
      mCondition.wait(lock, [this] { return mFinished; });
  }
  wait();
  // The queued slot cannot run while the GUI thread waits here.
  OnUploadTimeChanged();
}

void kxUploadThreadQt::OnUploadTimeChanged()
{
  if (!mTimePending.exchange(false))
    return;
  kxPreferencesApplication* application = kxPreferencesApplication::GetInstance();
  if (application)
    application->GetSectionContainer()->GetOrCreateSection(kSection).SetParameter(
      mKeys.time, mLastUploadTime.ToText());
}
