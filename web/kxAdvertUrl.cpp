#include "kxAdvertUrl.h"

#include <atomic>

#include "kxDataLoaderImpl.h"
#include "kxHttpRequestKeyValues.h"
#include "kxWebServiceHosts.h"

kxAdvertUrl::kxAdvertUrl(bool load, bool loadDisplay)
  : mDirectoryUrl(kxGetServiceDirectoryUrl()), mHost(kxGetDefaultServiceHost())
{
  if (load)
    LoadAdvertDisplay(loadDisplay);
}

bool kxAdvertUrl::LoadServiceDirectory()
{
  return kxTakeKeyValues(kxHttpRequestKeyValues(mDirectoryUrl),
                         {{"online_licensing_root", &mHost},
                          {"advert_display", &mDisplayPath},
                          {"advert_inital_start_of_voximaviewer", &mInitialStartPath},
                          {"advert_application_history", &mApplicationHistoryPath},
                          {"advert_change_userconsent", &mChangeUserConsentPath},
                          {"advert_reset_id", &mResetIdPath}});
}

bool kxAdvertUrl::LoadAdvertDisplay(bool loadDisplay)
{
  if (!LoadServiceDirectory())
    return false;
  if (!loadDisplay)
    return true;
  const kxKeyValueMap map = kxHttpRequestKeyValues(GetAdvertDisplayUrl());
  const auto result = map.find("result");
  if (result == map.end() || result->second != "OK")
    return false;
  kxTakeKeyValues(map, {{"advert_image_moravel", &mFirstProductImage},
                        {"advert_image_tessik", &mSecondProductImage},
                        {"advert_link_moravel", &mFirstProductLink},
                        {"advert_link_tessik", &mSecondProductLink},
                        {"request_new_release", &mNewReleaseLink},
                        {"request_newsletter", &mNewsletterLink},
                        {"try_voxima", &mFreeTrialLink}});
  return true;
}

kxString kxAdvertUrl::GetHostUrl() const
{
  return "https://" + mHost;
}

kxString kxAdvertUrl::GetInitialStartUrl() const
{
  return GetHostUrl() + mInitialStartPath;
}

kxString kxAdvertUrl::GetResetIdUrl() const
{
  return GetHostUrl() + mResetIdPath;
}

kxString kxAdvertUrl::GetChangeUserConsentUrl() const
{
  return GetHostUrl() + mChangeUserConsentPath;
}

kxString kxAdvertUrl::GetAdvertDisplayUrl() const
{
  return GetHostUrl() + mDisplayPath + "?";
}

class kxAdvertUrlAsync::cImpl
{
public:
  cImpl()
    : mSlot(std::make_shared<std::shared_ptr<const kxAdvertUrl>>(
        std::make_shared<const kxAdvertUrl>(false, false))),
      mLoader([slot = mSlot] {
        std::atomic_store(slot.get(), std::shared_ptr<const kxAdvertUrl>(
                                        std::make_shared<const kxAdvertUrl>(true, true)));
      })
  {
  }

  std::shared_ptr<std::shared_ptr<const kxAdvertUrl>> mSlot;
  kxDataLoaderImpl mLoader;
};

std::shared_ptr<kxAdvertUrlAsync::cImpl> kxAdvertUrlAsync::Instance()
{
  static const std::shared_ptr<cImpl> instance = std::make_shared<cImpl>();
  return instance;
}

std::shared_ptr<const kxAdvertUrl> kxAdvertUrlAsync::Get(bool wait)
{
  const std::shared_ptr<cImpl> instance = Instance();
  if (wait)
    instance->mLoader.LoadOrWait();
  return std::atomic_load(instance->mSlot.get());
}
