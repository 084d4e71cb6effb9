#include <fstream>
#include <filesystem>

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include "kxEnvUtils.h"
#include "kxEnvUtilsImplQt.h"
#include "kxPrivateFileTestSupport.h"
#include "kxRegistry.h"
#include "kxSectionContainer.h"
#include "kxTestSandbox.h"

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

  static void WriteFile(const kxString& path, const std::string& content)
  {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << content;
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

TEST_F(kxEnvUtilsImplQtTest, ContainerRoundTripsInBothScopesWithoutMixingThem)
{
  const kxSectionContainer user = Container({{"Settings", "Name", "Grün, äöü; x=y"}, {"Graphics", "Threads", "4"}});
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

class kxHasSettingsTest : public kxEnvUtilsImplQtTest,
                          public testing::WithParamInterface<kxVersionRow>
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
  EXPECT_EQ("1", mStore.ReadFromUserSettings("Settings/Own", "Tarnhold",
                                             "Voxima File Converter x64 10.2"));
}

struct cModeCase
{
  const char* mApplication;
  int mFileMode;
  int mFolderMode;
};

class kxSettingsModeTest : public testing::TestWithParam<cModeCase>
{
};

// The proxy settings may hold credentials; other settings keep the desktop's
// usual modes, which follow the umask.
TEST_P(kxSettingsModeTest, CredentialsAloneAreTheUsersWhateverTheUmask)
{
  const kxScopedUmask umask(0);
  kxEnvUtilsImplQt store;
  store.WriteToUserSettings("HttpProxyServer/Name", "proxy.example", kOrganisation,
                            GetParam().mApplication);
  const kxString path = kxEnvUtilsImplQt::GetSettingsFilePath(
    kOrganisation, GetParam().mApplication, kxEnvUtilsImplQt::UserScope);
  EXPECT_EQ(kxGetFileMode(path), GetParam().mFileMode);
  EXPECT_EQ(kxGetFileMode(std::filesystem::path(path).parent_path()), GetParam().mFolderMode);
  EXPECT_EQ(store.ReadFromUserSettings("HttpProxyServer/Name", kOrganisation,
                                       GetParam().mApplication),
            "proxy.example");
}

INSTANTIATE_TEST_SUITE_P(Files, kxSettingsModeTest,
                         testing::Values(cModeCase{"Proxy", 0600, 0700},
                                         cModeCase{"Preferences", 0666, 0777}),
                         [](const testing::TestParamInfo<cModeCase>& info) {
                           return std::string(info.param.mApplication);
                         });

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
