#pragma once

#include <memory>

#include "kxString.h"

// The notice endpoints: compiled-in defaults, replaced by what the service
// directory and the display page name.
class kxAdvertUrl
{
public:
  kxAdvertUrl(bool load, bool loadDisplay);

  bool LoadServiceDirectory();
  bool LoadAdvertDisplay(bool loadDisplay);

  kxString GetHostUrl() const;
  kxString GetInitialStartUrl() const;
  kxString GetResetIdUrl() const;
  kxString GetChangeUserConsentUrl() const;
  kxString GetAdvertDisplayUrl() const;

private:
  kxString mDirectoryUrl;
  kxString mHost;
  kxString mDisplayPath = "/wda/interfaces/public/advert_display.cfm";
  kxString mInitialStartPath = "/wda/interfaces/public/advert_inital_start_of_voximaviewer.cfm";
  kxString mApplicationHistoryPath = "/wda/interfaces/public/advert_application_history.cfm";
  kxString mChangeUserConsentPath = "/wda/interfaces/public/advert_change_userconsent.cfm";
  kxString mResetIdPath = "/wda/interfaces/public/advert_reset_id.cfm";
  kxString mFirstProductImage;
  kxString mSecondProductImage;
  kxString mFirstProductLink = "https://www.tarnhold.com/moravel";
  kxString mSecondProductLink = "https://www.tarnhold.com/tessik";
  kxString mNewReleaseLink = "https://marketing.tarnhold.com/new-release";
  kxString mNewsletterLink = "https://marketing.tarnhold.com/newsletter";
  kxString mFreeTrialLink = "https://marketing.tarnhold.com/try-voxima";
};

// The endpoint set of this process: the defaults until the first notice
// loads it (once; later callers wait for that load).
class kxAdvertUrlAsync
{
public:
  class cImpl;

  static std::shared_ptr<cImpl> Instance();
  static std::shared_ptr<const kxAdvertUrl> Get(bool wait);
};
