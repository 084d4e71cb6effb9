#include <pwd.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxEnvUtils.h"
#include "kxFacadeTestSupport.h"
#include "kxMockEnvUtils.h"
#include "kxNotSupportedException.h"
#include "kxSectionContainer.h"

using testing::Ref;
using testing::Return;
using testing::StrictMock;

namespace
{
const kxSectionContainer gStored({{"Version", {{"ApplicationName", "Voxima"}}}});
const kxSectionContainer gWritten({{"Settings", {{"StyleSheet", "dark"}}}});

const std::vector<kxFacadeOperation<kxMockEnvUtilsImpl>>& GetUtilsOperations()
{
  using M = kxMockEnvUtilsImpl;
  static const std::vector<kxFacadeOperation<kxMockEnvUtilsImpl>> operations = {
    {"GetSelvikImageDiskPath",
     [](M& m) { EXPECT_CALL(m, GetSelvikImageDiskPath()).WillOnce(Return("/disk/")); },
     [] { EXPECT_EQ(kxEnvUtils::GetSelvikImageDiskPath(), "/disk/"); }},
    {"GetExecutablePath",
     [](M& m) { EXPECT_CALL(m, GetExecutablePath()).WillOnce(Return("/opt/voxima")); },
     [] { EXPECT_EQ(kxEnvUtils::GetExecutablePath(), "/opt/voxima"); }},
    {"GetResourcesPath", [](M& m) { EXPECT_CALL(m, GetResourcesPath()).WillOnce(Return("/opt/res/")); },
     [] { EXPECT_EQ(kxEnvUtils::GetResourcesPath(), "/opt/res/"); }},
    {"GetResourceContent",
     [](M& m) { EXPECT_CALL(m, GetResourceContent("about.html", true)).WillOnce(Return("<html>")); },
     [] { EXPECT_EQ(kxEnvUtils::GetResourceContent("about.html", true), "<html>"); }},
    {"GetInstallationPath",
     [](M& m) { EXPECT_CALL(m, GetInstallationPath()).WillOnce(Return("/opt/voxima/")); },
     [] { EXPECT_EQ(kxEnvUtils::GetInstallationPath(), "/opt/voxima/"); }},
    {"GetHomePath", [](M& m) { EXPECT_CALL(m, GetHomePath()).WillOnce(Return("/home/u")); },
     [] { EXPECT_EQ(kxEnvUtils::GetHomePath(), "/home/u"); }},
    {"GetRootPath", [](M& m) { EXPECT_CALL(m, GetRootPath()).WillOnce(Return("/")); },
     [] { EXPECT_EQ(kxEnvUtils::GetRootPath(), "/"); }},
    {"HasVoximaSettings",
     [](M& m) { EXPECT_CALL(m, HasVoximaSettings("Org", "App")).WillOnce(Return(true)); },
     [] { EXPECT_TRUE(kxEnvUtils::HasVoximaSettings("Org", "App")); }},
    {"ReadFromSystemSettings",
     [](M& m) { EXPECT_CALL(m, ReadFromSystemSettings("Org", "App")).WillOnce(Return(gStored)); },
     [] { EXPECT_EQ(kxEnvUtils::ReadFromSystemSettings("Org", "App").ToString(), gStored.ToString()); }},
    {"ReadFromSystemSettings",
     [](M& m) { EXPECT_CALL(m, ReadFromSystemSettings()).WillOnce(Return(gStored)); },
     [] { EXPECT_EQ(kxEnvUtils::ReadFromSystemSettings().ToString(), gStored.ToString()); }},
    {"ReadFromSystemSettings",
     [](M& m) { EXPECT_CALL(m, ReadFromSystemSettings("S/K", "Org", "App")).WillOnce(Return("v1")); },
     [] { EXPECT_EQ(kxEnvUtils::ReadFromSystemSettings("S/K", "Org", "App"), "v1"); }},
    {"ReadFromSystemSettings",
     [](M& m) { EXPECT_CALL(m, ReadFromSystemSettings("S/K")).WillOnce(Return("v2")); },
     [] { EXPECT_EQ(kxEnvUtils::ReadFromSystemSettings("S/K"), "v2"); }},
    {"WriteToSystemSettings",
     [](M& m) { EXPECT_CALL(m, WriteToSystemSettings(Ref(gWritten), "Org", "App")); },
     [] { kxEnvUtils::WriteToSystemSettings(gWritten, "Org", "App"); }},
    {"WriteToSystemSettings", [](M& m) { EXPECT_CALL(m, WriteToSystemSettings(Ref(gWritten))); },
     [] { kxEnvUtils::WriteToSystemSettings(gWritten); }},
    {"WriteToSystemSettings",
     [](M& m) { EXPECT_CALL(m, WriteToSystemSettings("S/K", "v", "Org", "App")); },
     [] { kxEnvUtils::WriteToSystemSettings("S/K", "v", "Org", "App"); }},
    {"WriteToSystemSettings", [](M& m) { EXPECT_CALL(m, WriteToSystemSettings("S/K", "v")); },
     [] { kxEnvUtils::WriteToSystemSettings("S/K", "v"); }},
    {"WriteSystemSettings",
     [](M& m) { EXPECT_CALL(m, WriteSystemSettings("/out/system.ini", "Org", "App")); },
     [] { kxEnvUtils::WriteSystemSettings("/out/system.ini", "Org", "App"); }},
    {"ReadFromUserSettings",
     [](M& m) { EXPECT_CALL(m, ReadFromUserSettings("Org", "App")).WillOnce(Return(gStored)); },
     [] { EXPECT_EQ(kxEnvUtils::ReadFromUserSettings("Org", "App").ToString(), gStored.ToString()); }},
    {"ReadFromUserSettings",
     [](M& m) { EXPECT_CALL(m, ReadFromUserSettings()).WillOnce(Return(gStored)); },
     [] { EXPECT_EQ(kxEnvUtils::ReadFromUserSettings().ToString(), gStored.ToString()); }},
    {"ReadFromUserSettings",
     [](M& m) { EXPECT_CALL(m, ReadFromUserSettings("S/K", "Org", "App")).WillOnce(Return("v3")); },
     [] { EXPECT_EQ(kxEnvUtils::ReadFromUserSettings("S/K", "Org", "App"), "v3"); }},
    {"ReadFromUserSettings",
     [](M& m) { EXPECT_CALL(m, ReadFromUserSettings("S/K")).WillOnce(Return("v4")); },
     [] { EXPECT_EQ(kxEnvUtils::ReadFromUserSettings("S/K"), "v4"); }},
    {"WriteToUserSettings",
     [](M& m) { EXPECT_CALL(m, WriteToUserSettings(Ref(gWritten), "Org", "App")); },
     [] { kxEnvUtils::WriteToUserSettings(gWritten, "Org", "App"); }},
    {"WriteToUserSettings", [](M& m) { EXPECT_CALL(m, WriteToUserSettings(Ref(gWritten))); },
     [] { kxEnvUtils::WriteToUserSettings(gWritten); }},
    {"WriteToUserSettings", [](M& m) { EXPECT_CALL(m, WriteToUserSettings("S/K", "v", "Org", "App")); },
     [] { kxEnvUtils::WriteToUserSettings("S/K", "v", "Org", "App"); }},
    {"WriteToUserSettings", [](M& m) { EXPECT_CALL(m, WriteToUserSettings("S/K", "v")); },
     [] { kxEnvUtils::WriteToUserSettings("S/K", "v"); }},
    {"RemoveFromUserSettings", [](M& m) { EXPECT_CALL(m, RemoveFromUserSettings("S/K")); },
     [] { kxEnvUtils::RemoveFromUserSettings("S/K"); }},
    {"WriteUserSettings", [](M& m) { EXPECT_CALL(m, WriteUserSettings("/out/user.ini", "Org", "App")); },
     [] { kxEnvUtils::WriteUserSettings("/out/user.ini", "Org", "App"); }},
    {"OpenUrl",
     [](M& m) { EXPECT_CALL(m, OpenUrl("https://example.org/", testing::_)).WillOnce(Return(false)); },
     [] { kxEnvUtils::OpenUrl("https://example.org/"); }},
    {"ShowInExplorer", [](M& m) { EXPECT_CALL(m, ShowInExplorer("/out/a.vxf")); },
     [] { kxEnvUtils::ShowInExplorer("/out/a.vxf"); }},
  };
  return operations;
}

kxMockEnvUtilsImpl& InstallUtilsMock()
{
  return kxInstallMock<kxMockEnvUtilsImpl>(&kxEnvUtils::SetEnvUtilsImpl);
}

} // namespace

TEST(kxEnvUtils, EveryOperationFailsWithItsNameWhileNothingIsInstalled)
{
  kxEnvUtils::SetEnvUtilsImpl(nullptr);
  for (const auto& operation : GetUtilsOperations())
  {
    SCOPED_TRACE(operation.mName);
    EXPECT_EQ(kxFailureOf(operation.mCall),
              "kxEnvUtils:" + kxString(operation.mName) + ": No Implementation found.");
  }
  EXPECT_EQ(kxFailureOf([] { kxEnvUtils::GetDevelopmentRootPath(); }),
            "kxEnvUtils:GetExecutablePath: No Implementation found.");
}

TEST(kxEnvUtils, EveryOperationReachesItsOwnOperationOfTheImplementation)
{
  kxExpectEachForwarded(InstallUtilsMock(), GetUtilsOperations());
}

TEST(kxEnvUtils, TheFirstImplementationStaysAndADifferentOneIsRefusedOnStandardError)
{
  StrictMock<kxMockEnvUtilsImpl> other;
  kxMockEnvUtilsImpl* first = nullptr;
  EXPECT_EQ(kxCaptureStandardError([&] { first = &InstallUtilsMock(); }), "");
  EXPECT_EQ(kxCaptureStandardError([&] { kxEnvUtils::SetEnvUtilsImpl(first); }), "");
  std::ostringstream refusal;
  refusal << "void kxEnvUtils::SetEnvUtilsImpl(" << static_cast<const void*>(&other)
          << "): trying to set different impl\n";
  EXPECT_EQ(kxCaptureStandardError([&] { kxEnvUtils::SetEnvUtilsImpl(&other); }), refusal.str());

  EXPECT_CALL(*first, GetHomePath()).WillOnce(Return("/home/first"));
  EXPECT_EQ(kxEnvUtils::GetHomePath(), "/home/first");
}

TEST(kxEnvUtils, DevelopmentRootIsTheExecutableFolderUpToTheSourceTree)
{
  struct cCase
  {
    const char* mExecutablePath;
    const char* mExpected;
  };
  const cCase cases[] = {
    {"/home/dev/TarnHold/build/bin", "/home/dev/"},
    {"/src/TARNHOLD-tools/tarnhold/bin", "/src/"},
    {"tarnhold/bin", ""},
    {"/src/tarnhold-win/bin", "/"},
    {"/src/Tarnhold/x/TARNHOLD-WIN/bin", "/"},
    {"/opt/voxima/bin", "/"},
    {"", "/"},
  };
  kxMockEnvUtilsImpl& mock = InstallUtilsMock();
  for (const auto& testCase : cases)
  {
    SCOPED_TRACE(testCase.mExecutablePath);
    EXPECT_CALL(mock, GetExecutablePath()).WillOnce(Return(testCase.mExecutablePath));
    EXPECT_EQ(kxEnvUtils::GetDevelopmentRootPath(), testCase.mExpected);
  }
}

TEST(kxEnvUtils, UserNameIsTheEffectiveUsersLoginOrEmptyWithoutAnEntry)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "taking on another user id needs root";
  uid_t unknown = 54321;
  while (getpwuid(unknown))
    ++unknown;

  EXPECT_EQ(kxEnvUtils::GetUserName(), "root");
  ASSERT_EQ(seteuid(unknown), 0);
  const kxString withoutEntry = kxEnvUtils::GetUserName();
  ASSERT_EQ(seteuid(0), 0);
  EXPECT_EQ(withoutEntry, "");
}
