#pragma once

#include <functional>

#include "kxEnvUtilsImpl.h"
#include "kxString.h"

// Static facade over the program's folders, resources, settings store and
// desktop actions. Every forwarding operation calls the one kxEnvUtilsImpl
// installed at start-up and returns its result unchanged; with none installed
// it throws kxNotSupportedException "kxEnvUtils:<operation>: No Implementation
// found." (one colon after the class). See kxEnvUtilsImpl for what each
// operation does.
class kxEnvUtils
{
public:
  kxEnvUtils() = delete;

  // Installs `impl` for the rest of the process, on the GUI thread before
  // other threads start. The facade does not own it. Installing the same
  // pointer again is silent; a different one is refused with a line on the
  // standard error stream and the first stays.
  static void SetEnvUtilsImpl(kxEnvUtilsImpl* impl);

  // The part of the executable's folder before the first "tarnhold" (any
  // letter case) when the folder lies in a source tree, otherwise "/".
  static kxString GetDevelopmentRootPath();
  // The login name of the effective user; "" when it cannot be found.
  static kxString GetUserName();

  static kxString GetSelvikImageDiskPath();
  static kxString GetExecutablePath();
  static kxString GetResourcesPath();
  static kxString GetResourceContent(const kxString& name, bool binary);
  static kxString GetInstallationPath();
  static kxString GetHomePath();
  static kxString GetRootPath();
  static bool HasVoximaSettings(const kxString& organisation, const kxString& application);

  static kxSectionContainer ReadFromSystemSettings(const kxString& organisation,
                                                   const kxString& application);
  static kxSectionContainer ReadFromSystemSettings();
  static kxString ReadFromSystemSettings(const kxString& key, const kxString& organisation,
                                         const kxString& application);
  static kxString ReadFromSystemSettings(const kxString& key);
  static void WriteToSystemSettings(const kxSectionContainer& container, const kxString& organisation,
                                    const kxString& application);
  static void WriteToSystemSettings(const kxSectionContainer& container);
  static void WriteToSystemSettings(const kxString& key, const kxString& value,
                                    const kxString& organisation, const kxString& application);
  static void WriteToSystemSettings(const kxString& key, const kxString& value);
  static void WriteSystemSettings(const kxString& path, const kxString& organisation,
                                  const kxString& application);

  static kxSectionContainer ReadFromUserSettings(const kxString& organisation,
                                                 const kxString& application);
  static kxSectionContainer ReadFromUserSettings();
  static kxString ReadFromUserSettings(const kxString& key, const kxString& organisation,
                                       const kxString& application);
  static kxString ReadFromUserSettings(const kxString& key);
  static void WriteToUserSettings(const kxSectionContainer& container, const kxString& organisation,
                                  const kxString& application);
  static void WriteToUserSettings(const kxSectionContainer& container);
  static void WriteToUserSettings(const kxString& key, const kxString& value,
                                  const kxString& organisation, const kxString& application);
  static void WriteToUserSettings(const kxString& key, const kxString& value);
  // Only the short form: the program's own names.
  static void RemoveFromUserSettings(const kxString& key);
  static void WriteUserSettings(const kxString& path, const kxString& organisation,
                                const kxString& application);

  // False when no program took the URL; `failed` hears of a failure that
  // comes later, on the GUI thread (see kxEnvUtilsImpl::OpenUrl).
  static bool OpenUrl(const kxString& url, std::function<void()> failed = nullptr);
  static void ShowInExplorer(const kxString& path);
};
