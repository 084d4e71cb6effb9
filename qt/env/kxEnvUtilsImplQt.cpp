#include "kxEnvUtilsImplQt.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include "kxInstalledLayout.h"
#include "kxProcessRunner.h"
#include "kxRunnable.h"
#include "kxSectionContainer.h"
#include "kxSettingsPolicy.h"
#include "kxStringTools.h"
#include "kxThreadBridge.h"
#include "kxThreadPool.h"
#include "kxUserFolders.h"

namespace
{
kxString& UrlOpener()
{
  static kxString opener = QStandardPaths::findExecutable("xdg-open").toStdString();
  return opener;
}

// The busy pointer shows from the moment an opener on the GUI thread is
// handed a URL until every such opener has answered, so that the user sees
// at once that something is on its way, and the pointer is back when a
// failure is told. An opener that started a program in the foreground
// answers only when that program ends: after kOpenerBusyTime the pointer
// is back all the same. GUI thread only.
constexpr int kOpenerBusyTime = 10000;
int gOpenersAwaited = 0;
bool gOpenerBusyShown = false;
uint64_t gOpenerBusyGeneration = 0;

void HideOpenerBusy()
{
  if (!gOpenerBusyShown)
    return;
  gOpenerBusyShown = false;
  QApplication::restoreOverrideCursor();
}

void BeginOpenerBusy()
{
  if (gOpenersAwaited++ > 0 || !qobject_cast<QApplication*>(QCoreApplication::instance()))
    return;
  QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
  gOpenerBusyShown = true;
  const uint64_t generation = ++gOpenerBusyGeneration;
  QTimer::singleShot(kOpenerBusyTime, QCoreApplication::instance(), [generation] {
    if (generation == gOpenerBusyGeneration)
      HideOpenerBusy();
  });
}

void EndOpenerBusy()
{
  if (gOpenersAwaited > 0 && --gOpenersAwaited == 0)
    HideOpenerBusy();
}

// Runs the opener with one URL; when it fails, `failed` runs on the GUI
// thread. The program it starts may keep it running for as long as that
// program runs. With `busy` its answer ends the busy pointer first.
class cOpenUrlTask : public kxRunnable
{
public:
  cOpenUrlTask(kxString program, kxString url, std::function<void()> failed, bool busy)
    : mProgram(std::move(program)), mUrl(std::move(url)), mFailed(std::move(failed)), mBusy(busy)
  {
  }

  void Run() override
  {
    kxProcessRunner::cRequest request;
    request.mProgram = mProgram;
    request.mArguments = {mUrl};
    std::function<void()> failed;
    if (!kxProcessRunner::Run(request).IsSuccess())
      failed = std::move(mFailed);
    if (!mBusy && !failed)
      return;
    kxThreadBridge::GetInstance().ExecuteAsync([busy = mBusy, failed = std::move(failed)] {
      if (busy)
        EndOpenerBusy();
      if (failed)
        failed();
    });
  }

private:
  kxString mProgram;
  kxString mUrl;
  std::function<void()> mFailed;
  bool mBusy;
};

// Never destroyed: an opener still running at exit is left to the process.
kxThreadPool& OpenUrlPool()
{
  static kxThreadPool* pool = new kxThreadPool(8);
  return *pool;
}

QString ToQ(const kxString& text)
{
  return QString::fromStdString(text);
}

kxString FirstFolder(const char* variable, const kxString& fallback)
{
  const char* value = std::getenv(variable);
  if (!value || !*value)
    return fallback;
  const kxString first = kxString(value).substr(0, kxString(value).find(':'));
  return first.empty() ? fallback : first;
}

// The scope's settings of that application; null when they are not to be
// trusted.
std::unique_ptr<QSettings> OpenSettings(const kxString& organisation, const kxString& application,
                                        int scope)
{
  const kxString path = kxEnvUtilsImplQt::GetSettingsFilePath(organisation, application, scope);
  if (!kxSettingsPolicy::IsTrustedSettingsFile(path))
    return nullptr;
  auto settings = std::make_unique<QSettings>(ToQ(path), QSettings::NativeFormat);
  settings->setIniCodec("UTF-8");
  return settings;
}

// Opens the settings for writing. Their folders and file are made first with
// the policy's modes, since QSettings would make them with the umask's and
// keeps an existing file's permissions when it replaces the file. The
// user's proxy settings may carry credentials.
std::unique_ptr<QSettings> OpenSettingsForWriting(const kxString& organisation,
                                                  const kxString& application, int scope)
{
  using cFile = kxSettingsPolicy::cSettingsFile;
  cFile kind = cFile::System;
  if (scope == kxEnvUtilsImplQt::UserScope)
    kind = application == "Proxy" ? cFile::UserPrivate : cFile::User;
  kxSettingsPolicy::MakeSettingsFile(
    kxEnvUtilsImplQt::GetSettingsFilePath(organisation, application, scope), kind);
  return OpenSettings(organisation, application, scope);
}

// The INI format reads an unquoted value with commas (as an administrator
// may write one) as a list; it is text to the program.
kxString ToText(const QVariant& value)
{
  if (value.type() == QVariant::StringList)
    return value.toStringList().join(", ").toStdString();
  return value.toString().toStdString();
}
} // namespace

kxString kxEnvUtilsImplQt::GetSettingsFilePath(const kxString& organisation, const kxString& application,
                                               int scope)
{
  kxString folder;
  if (scope == SystemScope)
    folder = FirstFolder("XDG_CONFIG_DIRS", "/etc/xdg");
  else
    folder = kxGetUserConfigFolder();
  if (folder.back() != '/')
    folder += '/';
  return folder + organisation + "/" + application + ".conf";
}

kxString kxEnvUtilsImplQt::GetSelvikImageDiskPath()
{
  return kxString();
}

kxString kxEnvUtilsImplQt::GetExecutablePath()
{
  static const kxString path = [] {
    if (QCoreApplication::instance())
      return QCoreApplication::applicationDirPath().toStdString();
    return QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath().toStdString();
  }();
  return path;
}

kxString kxEnvUtilsImplQt::GetResourcesPath()
{
  return kxInstalledLayout::GetDataFolder(GetExecutablePath());
}

kxString kxEnvUtilsImplQt::GetResourceContent(const kxString& name, bool binary)
{
  QFile file(ToQ(":/" + name));
  if (binary)
  {
    if (!file.open(QIODevice::ReadOnly))
      return kxString();
    return file.readAll().toStdString();
  }
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return kxString();
  QTextStream stream(&file);
  return stream.readAll().toStdString();
}

kxString kxEnvUtilsImplQt::GetInstallationPath()
{
  return GetExecutablePath() + "/";
}

kxString kxEnvUtilsImplQt::GetHomePath()
{
  return QDir::homePath().toStdString();
}

kxString kxEnvUtilsImplQt::GetRootPath()
{
  return QDir::rootPath().toStdString();
}

bool kxEnvUtilsImplQt::HasVoximaSettings(const kxString& organisation, const kxString& application)
{
  const auto settings = OpenSettings(organisation, application, UserScope);
  return settings &&
         (settings->contains("Version/ApplicationName") || settings->contains("Version/Application"));
}

kxSectionContainer kxEnvUtilsImplQt::ReadFromSystemSettings(const kxString& organisation,
                                                            const kxString& application)
{
  return ReadSettingsIntoContainer(organisation, application, SystemScope);
}

kxSectionContainer kxEnvUtilsImplQt::ReadFromSystemSettings()
{
  return ReadFromSystemSettings(GetOwnOrganisation(), GetOwnApplication());
}

kxString kxEnvUtilsImplQt::ReadFromSystemSettings(const kxString& key, const kxString& organisation,
                                                  const kxString& application)
{
  return ReadSettingsValue(key, organisation, application, SystemScope);
}

kxString kxEnvUtilsImplQt::ReadFromSystemSettings(const kxString& key)
{
  return ReadFromSystemSettings(key, GetOwnOrganisation(), GetOwnApplication());
}

void kxEnvUtilsImplQt::WriteToSystemSettings(const kxSectionContainer& container,
                                             const kxString& organisation, const kxString& application)
{
  WriteContainerIntoSettings(container, organisation, application, SystemScope);
}

void kxEnvUtilsImplQt::WriteToSystemSettings(const kxSectionContainer& container)
{
  WriteToSystemSettings(container, GetOwnOrganisation(), GetOwnApplication());
}

void kxEnvUtilsImplQt::WriteToSystemSettings(const kxString& key, const kxString& value,
                                             const kxString& organisation, const kxString& application)
{
  WriteSettingsValue(key, value, organisation, application, SystemScope);
}

void kxEnvUtilsImplQt::WriteToSystemSettings(const kxString& key, const kxString& value)
{
  WriteToSystemSettings(key, value, GetOwnOrganisation(), GetOwnApplication());
}

void kxEnvUtilsImplQt::WriteSystemSettings(const kxString& path, const kxString& organisation,
                                           const kxString& application)
{
  ExportSettingsToIni(path, organisation, application, SystemScope);
}

kxSectionContainer kxEnvUtilsImplQt::ReadFromUserSettings(const kxString& organisation,
                                                          const kxString& application)
{
  return ReadSettingsIntoContainer(organisation, application, UserScope);
}

kxSectionContainer kxEnvUtilsImplQt::ReadFromUserSettings()
{
  return ReadFromUserSettings(GetOwnOrganisation(), GetOwnApplication());
}

kxString kxEnvUtilsImplQt::ReadFromUserSettings(const kxString& key, const kxString& organisation,
                                                const kxString& application)
{
  return ReadSettingsValue(key, organisation, application, UserScope);
}

kxString kxEnvUtilsImplQt::ReadFromUserSettings(const kxString& key)
{
  return ReadFromUserSettings(key, GetOwnOrganisation(), GetOwnApplication());
}

void kxEnvUtilsImplQt::WriteToUserSettings(const kxSectionContainer& container,
                                           const kxString& organisation, const kxString& application)
{
  WriteContainerIntoSettings(container, organisation, application, UserScope);
}

void kxEnvUtilsImplQt::WriteToUserSettings(const kxSectionContainer& container)
{
  WriteToUserSettings(container, GetOwnOrganisation(), GetOwnApplication());
}

void kxEnvUtilsImplQt::WriteToUserSettings(const kxString& key, const kxString& value,
                                           const kxString& organisation, const kxString& application)
{
  WriteSettingsValue(key, value, organisation, application, UserScope);
}

void kxEnvUtilsImplQt::WriteToUserSettings(const kxString& key, const kxString& value)
{
  WriteToUserSettings(key, value, GetOwnOrganisation(), GetOwnApplication());
}

void kxEnvUtilsImplQt::RemoveFromUserSettings(const kxString& key, const kxString& organisation,
                                              const kxString& application)
{
  RemoveSettingsKey(key, organisation, application, UserScope);
}

void kxEnvUtilsImplQt::RemoveFromUserSettings(const kxString& key)
{
  RemoveFromUserSettings(key, GetOwnOrganisation(), GetOwnApplication());
}

void kxEnvUtilsImplQt::WriteUserSettings(const kxString& path, const kxString& organisation,
                                         const kxString& application)
{
  ExportSettingsToIni(path, organisation, application, UserScope);
}

bool kxEnvUtilsImplQt::OpenUrl(const kxString& url, std::function<void()> failed)
{
  const kxString opener = UrlOpener();
  if (opener.empty())
    return QDesktopServices::openUrl(QUrl(ToQ(url), QUrl::TolerantMode));
  // The desktop service only starts the opener and cannot tell that it found
  // no program for the URL. The opener may take seconds to say so (it tries
  // one program after the other): its answer is awaited off the GUI thread.
  const bool busy =
    QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
  if (busy)
    BeginOpenerBusy();
  OpenUrlPool().AddTask(std::make_shared<cOpenUrlTask>(opener, url, std::move(failed), busy), false);
  return true;
}

void kxEnvUtilsImplQt::SetUrlOpener(const kxString& program)
{
  UrlOpener() = program;
}

void kxEnvUtilsImplQt::ShowInExplorer(const kxString& path)
{
  const QFileInfo info(ToQ(path));
  const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
  QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

kxString kxEnvUtilsImplQt::ReadSettingsValue(const kxString& key, const kxString& organisation,
                                             const kxString& application, int scope)
{
  const auto settings = OpenSettings(organisation, application, scope);
  return settings ? ToText(settings->value(ToQ(key), QString())) : kxString();
}

kxSectionContainer kxEnvUtilsImplQt::ReadSettingsIntoContainer(const kxString& organisation,
                                                               const kxString& application, int scope)
{
  kxSectionContainer container;
  const auto settings = OpenSettings(organisation, application, scope);
  if (!settings)
    return container;
  for (const QString& stored : settings->allKeys())
  {
    const kxStringList pieces = kxSplit(stored.toStdString(), "/");
    if (pieces.size() != 2)
      continue;
    container.GetOrCreateSection(pieces[0]).SetParameter(pieces[1],
                                                         ToText(settings->value(stored, QString())));
  }
  return container;
}

void kxEnvUtilsImplQt::WriteSettingsValue(const kxString& key, const kxString& value,
                                          const kxString& organisation, const kxString& application,
                                          int scope)
{
  if (const auto settings = OpenSettingsForWriting(organisation, application, scope))
    settings->setValue(ToQ(key), ToQ(value));
}

void kxEnvUtilsImplQt::WriteContainerIntoSettings(const kxSectionContainer& container,
                                                  const kxString& organisation,
                                                  const kxString& application, int scope)
{
  const auto settings = OpenSettingsForWriting(organisation, application, scope);
  if (!settings)
    return;
  settings->clear();
  for (auto section = container.Begin(); section != container.End(); ++section)
    for (auto entry = section->second->Begin(); entry != section->second->End(); ++entry)
      settings->setValue(ToQ(section->first + "/" + entry->first), ToQ(entry->second));
}

void kxEnvUtilsImplQt::RemoveSettingsKey(const kxString& key, const kxString& organisation,
                                         const kxString& application, int scope)
{
  if (const auto settings = OpenSettings(organisation, application, scope))
    settings->remove(ToQ(key));
}

void kxEnvUtilsImplQt::ExportSettingsToIni(const kxString& path, const kxString& organisation,
                                           const kxString& application, int scope)
{
  const auto settings = OpenSettings(organisation, application, scope);
  if (!settings)
    return;
  QSettings file(ToQ(path), QSettings::IniFormat);
  file.setIniCodec("UTF-8");
  for (const QString& key : settings->allKeys())
    file.setValue(key, settings->value(key));
}

kxString kxEnvUtilsImplQt::GetOwnOrganisation()
{
  return QCoreApplication::organizationName().toStdString();
}

kxString kxEnvUtilsImplQt::GetOwnApplication()
{
  return QCoreApplication::applicationName().toStdString();
}
