#pragma once

#include <functional>

#include "kxString.h"

class kxSectionContainer;

// The program's folders, its compiled-in resources, the operating system's
// settings store and two desktop actions, reached through the kxEnvUtils
// facade. All texts are UTF-8.
//
// The settings store has a system scope (machine-wide) and a user scope.
// Settings belong to an organisation and an application; a stored key is a
// section name and a key name joined by "/" and holds a text value. The
// forms without organisation and application use the program's own names.
class kxEnvUtilsImpl
{
public:
  virtual ~kxEnvUtilsImpl();

  // The disk-image folder that an installed companion product records, or
  // "" when nothing is recorded.
  virtual kxString GetSelvikImageDiskPath() = 0;
  // The folder of the running executable, without a trailing separator.
  virtual kxString GetExecutablePath() = 0;
  // Ends with a separator.
  virtual kxString GetResourcesPath() = 0;
  // The whole compiled-in resource ":/" + name, raw bytes when `binary`,
  // text otherwise; "" when it cannot be opened.
  virtual kxString GetResourceContent(const kxString& name, bool binary) = 0;
  // The executable's folder followed by "/".
  virtual kxString GetInstallationPath() = 0;
  virtual kxString GetHomePath() = 0;
  virtual kxString GetRootPath() = 0;
  // Whether the user scope holds settings of that application.
  virtual bool HasVoximaSettings(const kxString& organisation, const kxString& application) = 0;

  virtual kxSectionContainer ReadFromSystemSettings(const kxString& organisation,
                                                    const kxString& application) = 0;
  virtual kxSectionContainer ReadFromSystemSettings() = 0;
  // "" when absent.
  virtual kxString ReadFromSystemSettings(const kxString& key, const kxString& organisation,
                                          const kxString& application) = 0;
  virtual kxString ReadFromSystemSettings(const kxString& key) = 0;
  virtual void WriteToSystemSettings(const kxSectionContainer& container, const kxString& organisation,
                                     const kxString& application) = 0;
  virtual void WriteToSystemSettings(const kxSectionContainer& container) = 0;
  virtual void WriteToSystemSettings(const kxString& key, const kxString& value,
                                     const kxString& organisation, const kxString& application) = 0;
  virtual void WriteToSystemSettings(const kxString& key, const kxString& value) = 0;
  // Copies every system-scope key of the application into an INI file.
  virtual void WriteSystemSettings(const kxString& path, const kxString& organisation,
                                   const kxString& application) = 0;

  virtual kxSectionContainer ReadFromUserSettings(const kxString& organisation,
                                                  const kxString& application) = 0;
  virtual kxSectionContainer ReadFromUserSettings() = 0;
  virtual kxString ReadFromUserSettings(const kxString& key, const kxString& organisation,
                                        const kxString& application) = 0;
  virtual kxString ReadFromUserSettings(const kxString& key) = 0;
  virtual void WriteToUserSettings(const kxSectionContainer& container, const kxString& organisation,
                                   const kxString& application) = 0;
  virtual void WriteToUserSettings(const kxSectionContainer& container) = 0;
  virtual void WriteToUserSettings(const kxString& key, const kxString& value,
                                   const kxString& organisation, const kxString& application) = 0;
  virtual void WriteToUserSettings(const kxString& key, const kxString& value) = 0;
  virtual void RemoveFromUserSettings(const kxString& key, const kxString& organisation,
                                      const kxString& application) = 0;
  virtual void RemoveFromUserSettings(const kxString& key) = 0;
  virtual void WriteUserSettings(const kxString& path, const kxString& organisation,
                                 const kxString& application) = 0;

  // Hands the URL to the desktop; false when nothing took it. A program that
  // took it and fails later (it found nothing to show the URL with) calls
  // `failed`, when set, on the GUI thread.
  virtual bool OpenUrl(const kxString& url, std::function<void()> failed) = 0;
  // Opens the file manager on the file, or on the folder itself.
  virtual void ShowInExplorer(const kxString& path) = 0;
};
