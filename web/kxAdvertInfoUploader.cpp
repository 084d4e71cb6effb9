#include "kxAdvertInfoUploader.h"

#include <mutex>
#include <set>

#include "kxAdvertUrl.h"
#include "kxException.h"
#include "kxHttpRequestKeyValues.h"
#include "kxPreferencesApplication.h"
#include "kxThreadBridge.h"
#include "kxUpdateThread.h"
#include "kxUsageId.h"
#include "kxVersionApplication.h"

class kxAdvertInfoUploader::cImpl
{
public:
  explicit cImpl(const kxAdvertRequest& request)
    : mRequest(request), mThread(InstalledBridge(), kxUpdateThread::InstallProgressDisplay)
  {
  }

  void PostJob(std::function<bool()> work, std::function<void(bool)> completion)
  {
    auto result = std::make_shared<bool>(false);
    mThread.Post([work, result] { *result = work(); }, [completion, result] { completion(*result); },
                 nullptr, nullptr);
  }

  bool SendRequest() const
  {
    const std::shared_ptr<const kxAdvertUrl> urls = kxAdvertUrlAsync::Get(true);
    kxString url;
    switch (mRequest.kind)
    {
    case kxAdvertRequest::KindInitialStart:
      url = urls->GetInitialStartUrl();
      break;
    case kxAdvertRequest::KindResetId:
      url = urls->GetResetIdUrl();
      break;
    case kxAdvertRequest::KindChangeUserConsent:
      url = urls->GetChangeUserConsentUrl();
      break;
    default:
      return false;
    }
    if (mRequest.query)
      url += mRequest.query();
    const kxKeyValueMap answer = kxHttpRequestKeyValues(url);
    const auto result = answer.find("result");
    return result != answer.end() && result->second == "OK";
  }

  void StoreRequestTime() const
  {
    // The notices of this program name no time key: nothing reads the time.
    if (mRequest.timeKey.empty())
      return;
    kxTimeInfo now;
    now.SetNow();
    kxPreferencesApplication::GetInstance()
      ->GetSectionContainer()
      ->GetOrCreateSection("DataCollection")
      .SetParameter(mRequest.timeKey, now.ToText());
  }

private:
  // The installed bridge lives for the rest of the process: not owned.
  static std::shared_ptr<kxThreadBridge> InstalledBridge()
  {
    return std::shared_ptr<kxThreadBridge>(std::shared_ptr<kxThreadBridge>(),
                                           &kxThreadBridge::GetInstance());
  }

  kxAdvertRequest mRequest;
  kxUpdateThread mThread;
};

namespace
{
// Notices in flight. A notice's worker belongs to it, so the notice must not
// end on its own worker; its completion (GUI thread) releases it. Left to the
// process at exit: nothing waits for a notice.
std::mutex gLiveMutex;
std::set<std::shared_ptr<kxAdvertInfoUploader::cImpl>>& LiveNotices()
{
  static auto* live = new std::set<std::shared_ptr<kxAdvertInfoUploader::cImpl>>();
  return *live;
}
} // namespace

void kxAdvertInfoUploader::Send(const kxAdvertRequest& request)
{
  if (request.IsDue())
    Upload(request);
}

void kxAdvertInfoUploader::Upload(const kxAdvertRequest& request)
{
  auto impl = std::make_shared<cImpl>(request);
  {
    std::lock_guard<std::mutex> lock(gLiveMutex);
    LiveNotices().insert(impl);
  }
  cImpl* raw = impl.get();
  raw->PostJob(
    [raw] {
      try
      {
        return raw->SendRequest();
      }
      catch (const std::exception&)
      {
        return false;
      }
    },
    [raw](bool ok) {
      if (ok)
        raw->StoreRequestTime();
      std::shared_ptr<cImpl> keep;
      std::lock_guard<std::mutex> lock(gLiveMutex);
      for (const auto& live : LiveNotices())
        if (live.get() == raw)
          keep = live;
      LiveNotices().erase(keep);
      // `keep` ends here on the GUI thread, joining the finished worker.
    });
}

kxString kxConsentTypeName(int32_t consentType)
{
  return consentType == 0 ? "AllowUsageData" : consentType == 1 ? "AllowRelAds" : "";
}

kxString kxGetUsageIdOrEmpty()
{
  try
  {
    return kxGetUsageId();
  }
  catch (const kxException&)
  {
    return "";
  }
}

kxString kxMakeUsageIdQuery(const kxString& id)
{
  return "?usageid=" + id + "&software=" + kxVersionApplication::GetFullVersionText();
}

kxString kxMakeConsentQuery(int32_t consentType, bool allow)
{
  return kxMakeUsageIdQuery(kxGetUsageIdOrEmpty()) + "&consent=" + kxConsentTypeName(consentType) +
         "&allow=" + (allow ? "true" : "false");
}

void kxSendUsageIdReset(const kxString& oldUsageId)
{
  kxAdvertRequest request;
  request.kind = kxAdvertRequest::KindResetId;
  request.query = [oldUsageId] { return kxMakeUsageIdQuery(oldUsageId); };
  request.always = true;
  kxAdvertInfoUploader::Send(request);
}

void kxSendConsentChange(int32_t consentType, bool allow)
{
  kxAdvertRequest request;
  request.kind = kxAdvertRequest::KindChangeUserConsent;
  request.query = [consentType, allow] { return kxMakeConsentQuery(consentType, allow); };
  request.always = true;
  kxAdvertInfoUploader::Send(request);
}
