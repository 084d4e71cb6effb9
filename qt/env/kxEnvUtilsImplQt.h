#pragma once

#include "kxEnvUtilsImpl.h"

class QSettings;

// The desktop's folders, compiled-in resources, settings store and desktop
// actions. The settings store keeps one INI file per scope, organisation and
// application: the user scope in the user's config folder
// (kxGetUserConfigFolder: $XDG_CONFIG_HOME when absolute, else ~/.config),
// the system scope under the first folder of $XDG_CONFIG_DIRS (default
// /etc/xdg), each as <organisation>/<application>.conf. A scope never falls
// back to another one, and reading creates nothing. What the store makes
// and which files it reads or writes follow kxSettingsPolicy: folders and
// files writable by their owner alone whatever the umask (the user's proxy
// settings, which may carry credentials, private to the user); a file that
// anybody but the user and root could have written, or whose folder is so,
// is neither read nor written, and a warning names it once per run. Every
// operation opens and closes its own
// settings object, so any thread may call them; a write the store refuses
// (no permission) is lost silently.
class kxEnvUtilsImplQt : public kxEnvUtilsImpl
{
public:
  enum cScope
  {
    UserScope = 0,
    SystemScope = 1
  };

  // The file that holds the scope's settings of that application.
  static kxString GetSettingsFilePath(const kxString& organisation, const kxString& application,
                                      int scope);

  // This platform records no companion product: always "".
  kxString GetSelvikImageDiskPath() override;
  // Computed once per process.
  kxString GetExecutablePath() override;
  kxString GetResourcesPath() override;
  kxString GetResourceContent(const kxString& name, bool binary) override;
  kxString GetInstallationPath() override;
  kxString GetHomePath() override;
  kxString GetRootPath() override;
  // True when Version/ApplicationName or Version/Application is stored.
  bool HasVoximaSettings(const kxString& organisation, const kxString& application) override;

  kxSectionContainer ReadFromSystemSettings(const kxString& organisation,
                                            const kxString& application) override;
  kxSectionContainer ReadFromSystemSettings() override;
  kxString ReadFromSystemSettings(const kxString& key, const kxString& organisation,
                                  const kxString& application) override;
  kxString ReadFromSystemSettings(const kxString& key) override;
  void WriteToSystemSettings(const kxSectionContainer& container, const kxString& organisation,
                             const kxString& application) override;
  void WriteToSystemSettings(const kxSectionContainer& container) override;
  void WriteToSystemSettings(const kxString& key, const kxString& value, const kxString& organisation,
                             const kxString& application) override;
  void WriteToSystemSettings(const kxString& key, const kxString& value) override;
  void WriteSystemSettings(const kxString& path, const kxString& organisation,
                           const kxString& application) override;

  kxSectionContainer ReadFromUserSettings(const kxString& organisation,
                                          const kxString& application) override;
  kxSectionContainer ReadFromUserSettings() override;
  kxString ReadFromUserSettings(const kxString& key, const kxString& organisation,
                                const kxString& application) override;
  kxString ReadFromUserSettings(const kxString& key) override;
  void WriteToUserSettings(const kxSectionContainer& container, const kxString& organisation,
                           const kxString& application) override;
  void WriteToUserSettings(const kxSectionContainer& container) override;
  void WriteToUserSettings(const kxString& key, const kxString& value, const kxString& organisation,
                           const kxString& application) override;
  void WriteToUserSettings(const kxString& key, const kxString& value) override;
  // A section name alone removes the whole section.
  void RemoveFromUserSettings(const kxString& key, const kxString& organisation,
                              const kxString& application) override;
  void RemoveFromUserSettings(const kxString& key) override;
  void WriteUserSettings(const kxString& path, const kxString& organisation,
                         const kxString& application) override;

  // Through the opener program when there is one: it runs on a thread of
  // its own and true is the answer at once; when it exits with an error (no
  // program for the URL), `failed` runs through the installed thread bridge.
  // Asked on the GUI thread, the busy pointer shows until the opener answers
  // (10 s at most) and is back before `failed` runs. Without an opener, the
  // desktop service's answer.
  bool OpenUrl(const kxString& url, std::function<void()> failed) override;
  // The program OpenUrl hands a URL to: "xdg-open" on the search path unless
  // set; "" leaves it to the desktop service. GUI thread only.
  static void SetUrlOpener(const kxString& program);
  // Opens the folder itself, or the folder that holds the file.
  void ShowInExplorer(const kxString& path) override;

private:
  static kxString ReadSettingsValue(const kxString& key, const kxString& organisation,
                                    const kxString& application, int scope);
  static kxSectionContainer ReadSettingsIntoContainer(const kxString& organisation,
                                                      const kxString& application, int scope);
  static void WriteSettingsValue(const kxString& key, const kxString& value, const kxString& organisation,
                                 const kxString& application, int scope);
  static void WriteContainerIntoSettings(const kxSectionContainer& container,
                                         const kxString& organisation, const kxString& application,
                                         int scope);
  static void RemoveSettingsKey(const kxString& key, const kxString& organisation,
                                const kxString& application, int scope);
  static void ExportSettingsToIni(const kxString& path, const kxString& organisation,
                                  const kxString& application, int scope);
  static kxString GetOwnOrganisation();
  static kxString GetOwnApplication();
};
