#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "kxPreferencesApplication.h"
#include "kxSettingsStoreFake.h"
#include "kxUsageTestEnvironment.h"
#include "kxWebTestService.h"

// The settings store of the web tests: the fake store with single keys
// ("Section/Key") read and written in either scope, and a resources folder.
// Notice and upload threads read it while a test writes it, hence the lock.
class kxWebSettingsStore : public kxSettingsStoreFake
{
public:
  kxString GetResourcesPath() override { return "/opt/voxima/resources/"; }
  kxString ReadFromUserSettings(const kxString& key, const kxString&,
                                const kxString& application) override
  {
    return ReadKey(User, key, application);
  }
  kxString ReadFromSystemSettings(const kxString& key, const kxString&,
                                  const kxString& application) override
  {
    return ReadKey(System, key, application);
  }
  void WriteToUserSettings(const kxString& key, const kxString& value, const kxString&,
                           const kxString& application) override
  {
    WriteKey(User, key, value, application);
  }
  void WriteToSystemSettings(const kxString& key, const kxString& value, const kxString&,
                             const kxString& application) override
  {
    WriteKey(System, key, value, application);
  }

  static kxWebSettingsStore& Install()
  {
    static kxWebSettingsStore* store = [] {
      auto* made = new kxWebSettingsStore();
      kxEnvUtils::SetEnvUtilsImpl(made);
      return made;
    }();
    const std::lock_guard<std::mutex> lock(store->mMutex);
    store->Set(User, "Proxy", {});
    store->Set(System, "Proxy", {});
    return *store;
  }

private:
  kxString ReadKey(cScope scope, const kxString& key, const kxString& application) const
  {
    const std::lock_guard<std::mutex> lock(mMutex);
    const cLayer layer = Get(scope, application);
    const auto found = layer.find(key);
    return found == layer.end() ? "" : found->second;
  }

  void WriteKey(cScope scope, const kxString& key, const kxString& value, const kxString& application)
  {
    const std::lock_guard<std::mutex> lock(mMutex);
    cLayer layer = Get(scope, application);
    layer[key] = value;
    Set(scope, application, layer);
  }

  mutable std::mutex mMutex;
};

// Every web test: the loopback service with a complete set of endpoints, a
// usage environment (process 4321, folders in the sandbox), an empty proxy
// configuration and application preferences holding only what the test sets.
class kxWebTest : public testing::Test
{
protected:
  void SetUp() override
  {
    kxInstallUsageTestEnvironment();
    mStore = &kxWebSettingsStore::Install();
    mService = &kxWebTestService::Get();
    mService->Reset(mService->MakeService());
    kxSectionContainer empty;
    empty.GetOrCreateSection("Settings").SetParameter("InternetTimeout", "10");
    empty.GetOrCreateSection("DataCollection");
    kxPreferencesApplication::GetInstance()->SetSectionContainer(empty);
  }

  void SetPreference(const kxString& section, const kxString& key, const kxString& value)
  {
    kxPreferencesApplication::GetInstance()
      ->GetSectionContainer()
      ->GetOrCreateSection(section)
      .SetParameter(key, value);
  }

  kxString GetPreference(const kxString& section, const kxString& key)
  {
    kxSectionContainer* preferences = kxPreferencesApplication::GetInstance()->GetSectionContainer();
    return preferences->HasParameter(section, key) ? preferences->GetParameter(section, key) : "";
  }

  kxString Url(const kxString& path) const { return "https://" + mService->GetHost() + path; }

  std::vector<kxString> LoggedPaths() const
  {
    std::vector<kxString> paths;
    for (const auto& record : mService->GetLog())
      paths.push_back(record.path);
    return paths;
  }

  std::vector<kxWebTestService::cRecord> Posts() const
  {
    std::vector<kxWebTestService::cRecord> posts;
    for (const auto& record : mService->GetLog())
      if (record.method == "POST")
        posts.push_back(record);
    return posts;
  }

  // Polls until the service has received a POST.
  bool WaitForPost() const
  {
    return mService->WaitForLog([](const std::vector<kxWebTestService::cRecord>& log) {
      return std::any_of(
        log.begin(), log.end(), [](const auto& r) { return r.method == "POST"; });
    });
  }

  kxWebSettingsStore* mStore = nullptr;
  kxWebTestService* mService = nullptr;
};
