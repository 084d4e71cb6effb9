#pragma once

#include <vector>

#include "kxSectionContainer.h"
#include "kxString.h"

// The converter executables the program knows besides its own, kept in the
// preferences section "FileConverter": per installation its path under the
// storage key (the id with "." as "_") and its flag under the key + "_Enabled".
// Built over a container for one question or change; every change is written
// straight back into that container, which must outlive the object.
class kxFileConverterInstallations
{
public:
  class cInstallation
  {
  public:
    cInstallation(const kxString& id, const kxString& path, const kxString& thirdText, bool enabled);

    const kxString& GetId() const;
    const kxString& GetPath() const;
    const kxString& GetThirdText() const;
    bool IsEnabled() const;
    void SetPath(const kxString& path);
    void SetThirdText(const kxString& text);
    void SetEnabled(bool enabled);

  private:
    kxString mId;
    kxString mPath;
    kxString mThirdText;
    bool mEnabled;
  };

  explicit kxFileConverterInstallations(kxSectionContainer& container);

  // An installation whose path no longer exists loads disabled; a missing
  // "_Enabled" key reads as false.
  void Load();
  void Save();
  void AddOrUpdate(const kxString& id, const kxString& path, const kxString& thirdText, bool enabled);
  // Registers an existing executable under its base name, enabled, and saves;
  // false for a missing path or one already registered.
  bool AddInstallation(const kxString& path);
  void Remove(const kxString& id);
  std::vector<kxString> GetIds() const;
  kxString GetPath(const kxString& id) const;
  kxString GetThirdText(const kxString& id) const;
  bool IsEnabled(const kxString& id) const;
  void SetPath(const kxString& id, const kxString& path);
  void SetEnabled(const kxString& id, bool enabled);

  kxString GetPluginPath() const;
  bool IsPluginEnabled() const;
  // Enabled and its executable exists.
  bool IsPluginUsable() const;
  void SetPluginPath(const kxString& path);
  void SetPluginEnabled(bool enabled);
  static kxString GetPluginDownloadUrl();
  bool IsPluginChosenForAnyFormat() const;

private:
  cInstallation* Find(const kxString& id);
  const cInstallation* Find(const kxString& id) const;

  kxSectionContainer* mContainer;
  std::vector<cInstallation> mInstallations;
  kxString mPluginId;
};
