#pragma once

#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "kxEnvUtils.h"
#include "kxEnvUtilsImpl.h"
#include "kxSectionContainer.h"
#include "kxString.h"
#include "kxStringTools.h"

// An in-memory settings store with a user and a system scope, behaving as
// the program's store does: a layer is every "Section/Key" stored under one
// organisation and application name, a container write replaces the whole
// layer, and a key that does not split into exactly section and key is
// never read. Every other operation of the interface fails the test.
class kxSettingsStoreFake : public kxEnvUtilsImpl
{
public:
  enum cScope
  {
    User,
    System
  };
  // "Section/Key" to value.
  using cLayer = std::map<kxString, kxString>;

  // The one store of the test program, installed into kxEnvUtils on first
  // use and emptied on every call.
  static kxSettingsStoreFake& InstallEmpty()
  {
    static kxSettingsStoreFake* store = [] {
      auto* created = new kxSettingsStoreFake();
      kxEnvUtils::SetEnvUtilsImpl(created);
      return created;
    }();
    store->mLayers.clear();
    store->mProbed.clear();
    return *store;
  }

  void Set(cScope scope, const kxString& application, cLayer layer)
  {
    mLayers[{scope, application}] = std::move(layer);
  }

  // The layer as stored; empty when nothing is stored.
  cLayer Get(cScope scope, const kxString& application) const
  {
    auto found = mLayers.find({scope, application});
    return found == mLayers.end() ? cLayer() : found->second;
  }

  // The application names HasVoximaSettings was asked about, in order.
  const std::vector<kxString>& GetProbed() const { return mProbed; }

  bool HasVoximaSettings(const kxString& organisation, const kxString& application) override
  {
    CheckOrganisation(organisation);
    mProbed.push_back(application);
    const cLayer layer = Get(User, application);
    return layer.count("Version/ApplicationName") > 0 || layer.count("Version/Application") > 0;
  }
  kxSectionContainer ReadFromSystemSettings(const kxString& organisation,
                                            const kxString& application) override
  {
    return Read(System, organisation, application);
  }
  kxSectionContainer ReadFromUserSettings(const kxString& organisation,
                                          const kxString& application) override
  {
    return Read(User, organisation, application);
  }
  void WriteToSystemSettings(const kxSectionContainer& container, const kxString& organisation,
                             const kxString& application) override
  {
    Write(System, container, organisation, application);
  }
  void WriteToUserSettings(const kxSectionContainer& container, const kxString& organisation,
                           const kxString& application) override
  {
    Write(User, container, organisation, application);
  }

  kxString GetSelvikImageDiskPath() override { Unused(); }
  kxString GetExecutablePath() override { Unused(); }
  kxString GetResourcesPath() override { Unused(); }
  kxString GetResourceContent(const kxString&, bool) override { Unused(); }
  kxString GetInstallationPath() override { Unused(); }
  kxString GetHomePath() override { Unused(); }
  kxString GetRootPath() override { Unused(); }
  kxSectionContainer ReadFromSystemSettings() override { Unused(); }
  kxString ReadFromSystemSettings(const kxString&, const kxString&, const kxString&) override
  {
    Unused();
  }
  kxString ReadFromSystemSettings(const kxString&) override { Unused(); }
  void WriteToSystemSettings(const kxSectionContainer&) override { Unused(); }
  void WriteToSystemSettings(const kxString&, const kxString&, const kxString&, const kxString&) override
  {
    Unused();
  }
  void WriteToSystemSettings(const kxString&, const kxString&) override { Unused(); }
  void WriteSystemSettings(const kxString&, const kxString&, const kxString&) override { Unused(); }
  kxSectionContainer ReadFromUserSettings() override { Unused(); }
  kxString ReadFromUserSettings(const kxString&, const kxString&, const kxString&) override { Unused(); }
  kxString ReadFromUserSettings(const kxString&) override { Unused(); }
  void WriteToUserSettings(const kxSectionContainer&) override { Unused(); }
  void WriteToUserSettings(const kxString&, const kxString&, const kxString&, const kxString&) override
  {
    Unused();
  }
  void WriteToUserSettings(const kxString&, const kxString&) override { Unused(); }
  void RemoveFromUserSettings(const kxString&, const kxString&, const kxString&) override { Unused(); }
  void RemoveFromUserSettings(const kxString&) override { Unused(); }
  void WriteUserSettings(const kxString&, const kxString&, const kxString&) override { Unused(); }
  bool OpenUrl(const kxString&, std::function<void()>) override { Unused(); }
  void ShowInExplorer(const kxString&) override { Unused(); }

private:
  static void CheckOrganisation(const kxString& organisation)
  {
    if (organisation != "Tarnhold")
      throw std::logic_error("settings of another organisation: " + organisation);
  }

  [[noreturn]] static void Unused()
  {
    throw std::logic_error("operation of the settings store fake that the test does not expect");
  }

  kxSectionContainer Read(cScope scope, const kxString& organisation, const kxString& application) const
  {
    CheckOrganisation(organisation);
    kxSectionContainer container;
    for (const auto& [stored, value] : Get(scope, application))
    {
      const kxStringList pieces = kxSplit(stored, "/");
      if (pieces.size() == 2)
        container.GetOrCreateSection(pieces[0]).SetParameter(pieces[1], value);
    }
    return container;
  }

  void Write(cScope scope, const kxSectionContainer& container, const kxString& organisation,
             const kxString& application)
  {
    CheckOrganisation(organisation);
    cLayer layer;
    for (auto section = container.Begin(); section != container.End(); ++section)
      for (auto entry = section->second->Begin(); entry != section->second->End(); ++entry)
        layer[section->first + "/" + entry->first] = entry->second;
    mLayers[{scope, application}] = layer;
  }

  std::map<std::pair<cScope, kxString>, cLayer> mLayers;
  std::vector<kxString> mProbed;
};
