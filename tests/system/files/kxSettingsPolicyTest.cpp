#include "kxSettingsPolicy.h"

#include <fstream>
#include <ostream>
#include <string>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxLogger.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxTestUser.h"

namespace
{
const std::string kAliceAccount = "alice:x:0:0::/home/alice:/bin/sh\n";
// An account entry longer than a first look-up's buffer.
const std::string kLongAccount = "bob:x:4343:100:" + std::string(3000, 'b') + ":/home/bob:/bin/sh\n";

struct cTrustAccountsCase
{
  const char* mName;
  std::string mPasswd;
  std::string mGroup;
  bool mTrusted;
  friend void PrintTo(const cTrustAccountsCase& row, std::ostream* os) { *os << row.mName; }
};

class kxSettingsPolicyAccountsTest : public testing::TestWithParam<cTrustAccountsCase>
{
};

// The user (uid 0 of a private namespace, named alice) made the settings
// file or its folder group-writable under the umask 002. The group may write
// them only when nobody but alice can act as that group: another account
// whose primary group it is, though never listed as its member, makes files
// as it. Settings that are not trusted are ignored with a warning that names
// the entry.
TEST_P(kxSettingsPolicyAccountsTest, AGroupWritableEntryIsTrustedOnlyForTheOwnersOwnGroup)
{
  const cTrustAccountsCase& row = GetParam();
  const std::string folder = kxTestSandbox::MakeFolder("trusted");
  kxTestUser::RunWithAccounts(row.mPasswd, row.mGroup, [&] {
    const std::string file = folder + "settings.conf";
    std::ofstream(file) << "[Converter]\n";
    for (const std::string& entry : {file, folder.substr(0, folder.size() - 1)})
    {
      ASSERT_EQ(::chmod(folder.c_str(), entry == file ? 0755 : 0775), 0);
      ASSERT_EQ(::chmod(file.c_str(), entry == file ? 0664 : 0644), 0);
      kxString reason;
      EXPECT_EQ(kxSettingsPolicy::IsTrusted(entry, reason), row.mTrusted) << entry;
      EXPECT_EQ(reason, row.mTrusted ? "" : "is writable by other users") << entry;

      kxLogger::StartCapture(kxLogger::LevelWarning);
      // Asked again, as a search of many names asks: one warning.
      for (int ask = 0; ask < 2; ++ask)
        EXPECT_EQ(kxSettingsPolicy::IsTrustedSettingsFile(file), row.mTrusted) << entry;
      kxLogger::StopCapture(kxLogger::LevelWarning);
      const kxStringList warnings = kxLogger::GetCapturedLines(kxLogger::LevelWarning);
      if (row.mTrusted)
        EXPECT_THAT(warnings, testing::IsEmpty());
      else
        EXPECT_THAT(warnings,
                    testing::ElementsAre(testing::EndsWith("\tIgnoring the settings in " + entry +
                                                           ": it is writable by other users.\n")));
      kxLogger::ClearCapturedLines(kxLogger::LevelWarning);
    }
  });
}

INSTANTIATE_TEST_SUITE_P(
  Accounts, kxSettingsPolicyAccountsTest,
  testing::Values(cTrustAccountsCase{"OwnGroupAlone", kAliceAccount, "alice:x:0:\n", true},
                  cTrustAccountsCase{"OwnerListedInOwnGroup", kAliceAccount, "alice:x:0:alice\n", true},
                  cTrustAccountsCase{"OtherAccountsInOtherGroups", kAliceAccount + kLongAccount,
                                     "alice:x:0:\nusers:x:100:\n", true},
                  cTrustAccountsCase{"AnotherAccountsPrimaryGroup",
                                     kAliceAccount + "mallory:x:4242:0::/home/mallory:/bin/sh\n",
                                     "alice:x:0:\n", false},
                  cTrustAccountsCase{"AnotherAccountsPrimaryGroupInALongEntry",
                                     kAliceAccount + "mallory:x:4242:0:" + std::string(3000, 'm') +
                                       ":/home/mallory:/bin/sh\n",
                                     "alice:x:0:\n", false},
                  cTrustAccountsCase{"AnotherMemberListed", kAliceAccount, "alice:x:0:alice,mallory\n",
                                     false},
                  cTrustAccountsCase{"GroupNotNamedAfterTheOwner", kAliceAccount, "staff:x:0:\n", false},
                  cTrustAccountsCase{"NotTheOwnersPrimaryGroup", "alice:x:0:100::/home/alice:/bin/sh\n",
                                     "alice:x:0:\nusers:x:100:\n", false}),
  kxTestRowName());
} // namespace
