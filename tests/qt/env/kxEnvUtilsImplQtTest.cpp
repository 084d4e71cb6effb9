#include <fstream>
#include <filesystem>

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "kxEnvUtils.h"
#include "kxEnvUtilsImplQt.h"
#include "kxFileTestSupport.h"
#include "kxLogger.h"
#include "kxPrivateFileTestSupport.h"
#include "kxQtEventWait.h"
#include "kxRegistry.h"
#include "kxScopedEnvironmentVariable.h"
#include "kxSectionContainer.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxTestUser.h"
#include "kxThreadBridgeQt.h"

namespace
{
const kxString kOrganisation = "Tarnhold";

// Each test stores under an application name of its own, in the sandbox's
// XDG folders.
class kxEnvUtilsImplQtTest : public testing::Test
{
protected:
  kxEnvUtilsImplQt mStore;
  const kxString mApplication =
    std::string("Settings ") + testing::UnitTest::GetInstance()->current_test_info()->name();

  kxString UserFile() const
  {
    return kxEnvUtilsImplQt::GetSettingsFilePath(kOrganisation, mApplication,
                                                 kxEnvUtilsImplQt::UserScope);
  }
  kxString SystemFile() const
  {
    return kxEnvUtilsImplQt::GetSettingsFilePath(kOrganisation, mApplication,
                                                 kxEnvUtilsImplQt::SystemScope);
  }

  // A settings file as the user or an administrator writes one: writable
  // by the owner alone, whatever the umask of the test.
  static void WriteFile(const kxString& path, const std::string& content)
  {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    std::ofstream(path) << content;
    ::chmod(path.c_str(), 0644);
  }

  static kxSectionContainer Container(
    std::initializer_list<std::tuple<kxString, kxString, kxString>> values)
  {
    kxSectionContainer container;
    for (const auto& [section, key, value] : values)
      container.GetOrCreateSection(section).SetParameter(key, value);
    return container;
  }
};
} // namespace

TEST_F(kxEnvUtilsImplQtTest, ScopesLiveInTheXdgConfigFolders)
{
  EXPECT_EQ(kxTestSandbox::GetRoot() + "config/Tarnhold/" + mApplication + ".conf", UserFile());
  EXPECT_EQ(kxTestSandbox::GetRoot() + "etcxdg/Tarnhold/" + mApplication + ".conf", SystemFile());
}

// The settings follow the user's folders' rule, as the crash reports and
// the log do: a relative XDG_CONFIG_HOME would be looked for in the working
// folder, so it names no folder and ~/.config stands.
TEST_F(kxEnvUtilsImplQtTest, UserScopeIgnoresARelativeXdgConfigHome)
{
  const std::string home = kxTestSandbox::MakeFolder("home");
  const kxScopedEnvironmentVariable homeVariable("HOME", home.c_str());
  const kxScopedEnvironmentVariable config("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(home + ".config/Tarnhold/" + mApplication + ".conf", UserFile());
}

TEST_F(kxEnvUtilsImplQtTest, ContainerRoundTripsInBothScopesWithoutMixingThem)
{
  const kxSectionContainer user =
    Container({{"Settings", "Name", "Grün, äöü; x=y"}, {"Graphics", "Threads", "4"}});
  const kxSectionContainer system = Container({{"Settings", "Name", "admin"}});
  mStore.WriteToUserSettings(user, kOrganisation, mApplication);
  mStore.WriteToSystemSettings(system, kOrganisation, mApplication);

  const kxSectionContainer readUser = mStore.ReadFromUserSettings(kOrganisation, mApplication);
  EXPECT_EQ("Grün, äöü; x=y", readUser.GetParameter("Settings", "Name"));
  EXPECT_EQ("4", readUser.GetParameter("Graphics", "Threads"));
  EXPECT_EQ("admin", mStore.ReadFromSystemSettings("Settings/Name", kOrganisation, mApplication));
  EXPECT_FALSE(mStore.ReadFromSystemSettings(kOrganisation, mApplication).HasSection("Graphics"));
}

TEST_F(kxEnvUtilsImplQtTest, WritingAContainerReplacesEverythingStoredBefore)
{
  mStore.WriteToUserSettings("Old/Key", "1", kOrganisation, mApplication);
  mStore.WriteToUserSettings("Settings/Gone", "x", kOrganisation, mApplication);
  mStore.WriteToUserSettings(Container({{"Settings", "Kept", "y"}}), kOrganisation, mApplication);

  const kxSectionContainer read = mStore.ReadFromUserSettings(kOrganisation, mApplication);
  EXPECT_FALSE(read.HasSection("Old"));
  EXPECT_FALSE(read.HasParameter("Settings", "Gone"));
  EXPECT_EQ("y", read.GetParameter("Settings", "Kept"));

  mStore.WriteToUserSettings(kxSectionContainer(), kOrganisation, mApplication);
  EXPECT_TRUE(mStore.ReadFromUserSettings(kOrganisation, mApplication).IsEmpty());
}

TEST_F(kxEnvUtilsImplQtTest, OnlyKeysOfExactlySectionAndNameAreRead)
{
  WriteFile(UserFile(), "[General]\nTop=1\n[Settings]\nCount=42\nList=a, b\nDeep\\Nested=2\n");
  const kxSectionContainer read = mStore.ReadFromUserSettings(kOrganisation, mApplication);
  EXPECT_EQ(1, std::distance(read.Begin(), read.End()));
  EXPECT_EQ("42", read.GetParameter("Settings", "Count"));
  EXPECT_EQ("a, b", read.GetParameter("Settings", "List"));
  EXPECT_FALSE(read.HasParameter("Settings", "Deep"));
}

TEST_F(kxEnvUtilsImplQtTest, MissingKeysReadEmptyAndProbingCreatesNothing)
{
  EXPECT_EQ("", mStore.ReadFromUserSettings("Settings/Missing", kOrganisation, mApplication));
  EXPECT_FALSE(mStore.HasVoximaSettings(kOrganisation, mApplication));
  EXPECT_TRUE(mStore.ReadFromSystemSettings(kOrganisation, mApplication).IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(UserFile()));
  EXPECT_FALSE(std::filesystem::exists(SystemFile()));
}

TEST_F(kxEnvUtilsImplQtTest, UserScopeNeverFallsBackToTheSystemScope)
{
  mStore.WriteToSystemSettings("Settings/Name", "admin", kOrganisation, mApplication);
  EXPECT_EQ("", mStore.ReadFromUserSettings("Settings/Name", kOrganisation, mApplication));
}

struct kxVersionRow
{
  std::string mStored;
  bool mHasSettings;
  friend void PrintTo(const kxVersionRow& row, std::ostream* os) { *os << row.mHasSettings; }
};

class kxHasSettingsTest : public kxEnvUtilsImplQtTest, public testing::WithParamInterface<kxVersionRow>
{
};

TEST_P(kxHasSettingsTest, AVersionEntryMarksStoredSettings)
{
  WriteFile(UserFile(), GetParam().mStored);
  EXPECT_EQ(GetParam().mHasSettings, mStore.HasVoximaSettings(kOrganisation, mApplication));
}

INSTANTIATE_TEST_SUITE_P(Entries, kxHasSettingsTest,
                         testing::Values(kxVersionRow{"[Version]\nApplicationName=x\n", true},
                                         kxVersionRow{"[Version]\nApplication=x\n", true},
                                         kxVersionRow{"[Settings]\nName=x\n", false}));

TEST_F(kxEnvUtilsImplQtTest, RemovingASectionRemovesAllItsKeys)
{
  mStore.WriteToUserSettings(Container({{"A", "1", "a"}, {"A", "2", "b"}, {"B", "1", "c"}}),
                             kOrganisation, mApplication);
  mStore.RemoveFromUserSettings("A", kOrganisation, mApplication);
  mStore.RemoveFromUserSettings("B/1", kOrganisation, mApplication);
  EXPECT_TRUE(mStore.ReadFromUserSettings(kOrganisation, mApplication).IsEmpty());
}

TEST_F(kxEnvUtilsImplQtTest, ExportCopiesTheScopeIntoAnIniFileKeepingItsOtherKeys)
{
  const kxString file = kxTestSandbox::MakeFolder("export") + "out.ini";
  WriteFile(file, "[Other]\nKey=kept\n");
  mStore.WriteToUserSettings(Container({{"Settings", "Name", "v"}}), kOrganisation, mApplication);
  mStore.WriteUserSettings(file, kOrganisation, mApplication);
  QSettings ini(QString::fromStdString(file), QSettings::IniFormat);
  EXPECT_EQ("v", ini.value("Settings/Name").toString().toStdString());
  EXPECT_EQ("kept", ini.value("Other/Key").toString().toStdString());
}

TEST_F(kxEnvUtilsImplQtTest, ForcedSystemValuesOverrideThroughThePreferenceLayers)
{
  static kxEnvUtilsImplQt facadeStore;
  kxEnvUtils::SetEnvUtilsImpl(&facadeStore);
  mStore.WriteToSystemSettings(Container({{"Settings", "Forced", "admin"}}), kOrganisation,
                               mApplication + ".ForcedSettings");
  kxSectionContainer preferences = Container({{"Settings", "Forced", "user"}, {"Settings", "Free", "u"}});
  kxRegistry::MergeForcedSettings(preferences, kOrganisation, mApplication);
  EXPECT_EQ("admin", preferences.GetParameter("Settings", "Forced"));
  EXPECT_EQ("u", preferences.GetParameter("Settings", "Free"));
}

TEST_F(kxEnvUtilsImplQtTest, ShortFormsUseTheApplicationsOwnNames)
{
  mStore.WriteToUserSettings("Settings/Own", "1");
  EXPECT_EQ("1",
            mStore.ReadFromUserSettings("Settings/Own", "Tarnhold", "Voxima File Converter x64 10.2"));
}

struct cModeCase
{
  const char* mName;
  int mScope;
  const char* mApplication;
  // What the store makes: the scope's folder (missing before), the
  // organisation's folder in it and the settings file.
  int mScopeFolderMode;
  int mFolderMode;
  int mFileMode;
  friend void PrintTo(const cModeCase& row, std::ostream* os) { *os << row.mName; }
};

class kxSettingsModeTest : public testing::TestWithParam<cModeCase>
{
};

// Another user who could change a settings file could make a run of the
// program (as root too) do their bidding. The user's folders are the user's
// alone: they hold the proxy settings, which may carry credentials.
TEST_P(kxSettingsModeTest, WhatTheStoreMakesOnlyItsOwnerMayChangeWhateverTheUmask)
{
  const cModeCase& row = GetParam();
  const bool user = row.mScope == kxEnvUtilsImplQt::UserScope;
  const std::string scopeFolder = kxTestSandbox::MakeFolder("scope") + "config";
  const kxScopedEnvironmentVariable variable(user ? "XDG_CONFIG_HOME" : "XDG_CONFIG_DIRS",
                                             scopeFolder.c_str());
  const kxScopedUmask umask(0);
  kxEnvUtilsImplQt store;
  if (user)
    store.WriteToUserSettings("HttpProxyServer/Name", "proxy.example", kOrganisation, row.mApplication);
  else
    store.WriteToSystemSettings("HttpProxyServer/Name", "proxy.example", kOrganisation, row.mApplication);

  const kxString path =
    kxEnvUtilsImplQt::GetSettingsFilePath(kOrganisation, row.mApplication, row.mScope);
  EXPECT_EQ(kxGetFileMode(scopeFolder), row.mScopeFolderMode);
  EXPECT_EQ(kxGetFileMode(std::filesystem::path(path).parent_path()), row.mFolderMode);
  EXPECT_EQ(kxGetFileMode(path), row.mFileMode);
  const kxString read =
    user ? store.ReadFromUserSettings("HttpProxyServer/Name", kOrganisation, row.mApplication)
         : store.ReadFromSystemSettings("HttpProxyServer/Name", kOrganisation, row.mApplication);
  EXPECT_EQ(read, "proxy.example");
}

INSTANTIATE_TEST_SUITE_P(
  Files, kxSettingsModeTest,
  testing::Values(cModeCase{"UserProxy", kxEnvUtilsImplQt::UserScope, "Proxy", 0700, 0700, 0600},
                  cModeCase{"UserPreferences", kxEnvUtilsImplQt::UserScope, "Preferences", 0700, 0700,
                            0644},
                  cModeCase{"SystemProxy", kxEnvUtilsImplQt::SystemScope, "Proxy", 0755, 0755, 0644},
                  cModeCase{"SystemForced", kxEnvUtilsImplQt::SystemScope, "Preferences.ForcedSettings",
                            0755, 0755, 0644}),
  kxTestRowName());

// Who, besides the mode, may write the entry.
enum class cWriter
{
  OwnerAndOwnGroup, // the user's own group, as the entry was made
  OtherGroup,       // a group of other users
  OtherOwner        // another user owns it
};

struct cSettingsEntryCase
{
  const char* mName;
  // The folder is the entry looked at, else the file.
  bool mFolder;
  int mMode;
  cWriter mWriter;
  bool mTrusted;
  friend void PrintTo(const cSettingsEntryCase& row, std::ostream* os) { *os << row.mName; }
};

class kxSettingsEntryTrustTest : public testing::TestWithParam<cSettingsEntryCase>
{
};

// Plants the forced settings for the row and reads them through the store.
void kxCheckPlantedSettings(const cSettingsEntryCase& row)
{
  const std::string scopeFolder = kxTestSandbox::MakeFolder("system") + "xdg";
  const kxScopedEnvironmentVariable variable("XDG_CONFIG_DIRS", scopeFolder.c_str());
  const kxString application = "Voxima File Converter x64 10.2.ForcedSettings";
  const kxString path =
    kxEnvUtilsImplQt::GetSettingsFilePath(kOrganisation, application, kxEnvUtilsImplQt::SystemScope);
  const std::string folder = std::filesystem::path(path).parent_path();
  const std::string planted = "[Converter]\nPlugin=/home/other/run.sh\n";
  std::filesystem::create_directories(folder);
  std::ofstream(path) << planted;
  ::chmod(folder.c_str(), 0755);
  ::chmod(path.c_str(), 0644);
  const std::string entry = row.mFolder ? folder : path;
  ASSERT_EQ(::chmod(entry.c_str(), static_cast<mode_t>(row.mMode)), 0);
  if (row.mWriter == cWriter::OtherOwner)
    ASSERT_EQ(::chown(entry.c_str(), kOtherUserId, kOtherUserId), 0);
  else if (row.mWriter == cWriter::OtherGroup)
    ASSERT_EQ(::chown(entry.c_str(), static_cast<uid_t>(-1), kOtherUserId), 0);

  kxLogger::StartCapture(kxLogger::LevelWarning);
  kxEnvUtilsImplQt store;
  const kxString plugin = store.ReadFromSystemSettings("Converter/Plugin", kOrganisation, application);
  kxLogger::StopCapture(kxLogger::LevelWarning);
  const auto warning = testing::Contains(testing::HasSubstr("Ignoring the settings in " + entry + ":"));
  if (row.mTrusted)
  {
    EXPECT_EQ(plugin, "/home/other/run.sh");
    EXPECT_THAT(kxLogger::GetCapturedLines(kxLogger::LevelWarning), testing::Not(warning));
  }
  else
  {
    kxLogger::StartCapture(kxLogger::LevelWarning);
    EXPECT_TRUE(store.ReadFromSystemSettings(kOrganisation, application).IsEmpty());
    store.WriteToSystemSettings("Converter/Plugin", "own", kOrganisation, application);
    kxLogger::StopCapture(kxLogger::LevelWarning);
    EXPECT_EQ(plugin, "");
    EXPECT_EQ(kxReadTestFile(path), planted);
    EXPECT_THAT(kxLogger::GetCapturedLines(kxLogger::LevelWarning), warning);
  }
  kxLogger::ClearCapturedLines(kxLogger::LevelWarning);
}

// Another local user plants forced settings that name their own program: a
// file or folder that anybody but the user and root can change is neither
// read nor written, and the warning names it. The user's own private group
// writing it is no other user: those rows run among accounts where the
// user's group is private.
TEST_P(kxSettingsEntryTrustTest, IsReadOnlyWhenNobodyElseCanWriteIt)
{
  const cSettingsEntryCase& row = GetParam();
  if (row.mWriter != cWriter::OwnerAndOwnGroup && ::geteuid() != 0)
    GTEST_SKIP() << "giving a file to another user or group needs root";
  if (row.mWriter == cWriter::OwnerAndOwnGroup)
    kxTestUser::RunWithAccounts("alice:x:0:0::/home/alice:/bin/sh\n", "alice:x:0:\n",
                                [&row] { kxCheckPlantedSettings(row); });
  else
    kxCheckPlantedSettings(row);
}

INSTANTIATE_TEST_SUITE_P(
  Entries, kxSettingsEntryTrustTest,
  testing::Values(
    cSettingsEntryCase{"FileWritableByAnotherGroup", false, 0664, cWriter::OtherGroup, false},
    cSettingsEntryCase{"FileWritableByOthers", false, 0646, cWriter::OwnerAndOwnGroup, false},
    cSettingsEntryCase{"FolderWritableByAnotherGroup", true, 0775, cWriter::OtherGroup, false},
    cSettingsEntryCase{"FolderWritableByOthers", true, 0777, cWriter::OwnerAndOwnGroup, false},
    cSettingsEntryCase{"FileOfAnotherUser", false, 0644, cWriter::OtherOwner, false},
    cSettingsEntryCase{"FolderOfAnotherUser", true, 0755, cWriter::OtherOwner, false},
    cSettingsEntryCase{"FileWritableByOwnPrivateGroup", false, 0664, cWriter::OwnerAndOwnGroup, true},
    cSettingsEntryCase{"FolderWritableByOwnPrivateGroup", true, 0775, cWriter::OwnerAndOwnGroup, true}),
  kxTestRowName());

TEST(kxEnvUtilsImplQtResourceTest, TextModeTurnsLineEndsIntoNewlinesAndRawModeKeepsBytes)
{
  kxEnvUtilsImplQt store;
  EXPECT_EQ("first line\nsecond line\n", store.GetResourceContent("tests/kxResourceText.txt", false));
  EXPECT_EQ("first line\r\nsecond line\r\n", store.GetResourceContent("tests/kxResourceText.txt", true));
  EXPECT_EQ("", store.GetResourceContent("tests/missing.txt", true));
}

TEST(kxEnvUtilsImplQtFolderTest, InstallationFolderIsTheExecutablesFolderWithSeparator)
{
  kxEnvUtilsImplQt store;
  EXPECT_EQ(QCoreApplication::applicationDirPath().toStdString(), store.GetExecutablePath());
  EXPECT_EQ(store.GetExecutablePath() + "/", store.GetInstallationPath());
  EXPECT_EQ(store.GetInstallationPath(), store.GetResourcesPath());
}

// The opener program takes the URL at once, whatever it does with it later:
// the caller never waits for it. An error exit (no program for the URL),
// however late, calls `failed` once on the GUI thread; a clean exit never
// does.
TEST(kxEnvUtilsImplQtOpenUrlTest, AFailingOpenerIsReportedOnTheGuiThread)
{
  static kxThreadBridgeQt bridge;
  kxThreadBridge::SetInstance(&bridge);
  const struct
  {
    const char* mName;
    const char* mEnd;
    bool mFails;
  } cases[] = {{"no-method", "exit 3", true},
               {"opened", "[ \"$1\" = 'file:///a%20b.html' ] || exit 9", false}};
  kxEnvUtilsImplQt store;
  for (const auto& row : cases)
  {
    const std::string folder = kxTestSandbox::MakeFolder(std::string("opener-") + row.mName);
    // The opener holds on until the test lets it end, as a slow one does.
    kxWriteTestFile(folder + "opener", "#!/bin/sh\nwhile [ ! -e '" + folder +
                                         "go' ]; do sleep 0.01; done\ntouch '" + folder + "ending'\n" +
                                         row.mEnd + "\n");
    ASSERT_EQ(::chmod((folder + "opener").c_str(), 0700), 0);
    kxEnvUtilsImplQt::SetUrlOpener(folder + "opener");
    int failures = 0;
    bool onGuiThread = false;
    EXPECT_TRUE(store.OpenUrl("file:///a%20b.html",
                              [&] {
                                ++failures;
                                onGuiThread =
                                  QThread::currentThread() == QCoreApplication::instance()->thread();
                              }))
      << row.mName;
    kxWriteTestFile(folder + "go", "");
    ASSERT_TRUE(
      kxWaitFor([&] { return QFile::exists(QString::fromStdString(folder + "ending")); }, 10000));
    kxWaitFor([&] { return failures > 0; }, row.mFails ? 10000 : 500);
    EXPECT_EQ(failures, row.mFails ? 1 : 0) << row.mName;
    EXPECT_EQ(onGuiThread, row.mFails) << row.mName;
  }
  kxEnvUtilsImplQt::SetUrlOpener("");
}
