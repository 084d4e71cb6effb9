#include "kxSettingsPolicy.h"

#include <fstream>
#include <ostream>
#include <string>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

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

const std::string kShared = "is writable by other users";

struct cTrustAccountsCase
{
  const char* mName;
  std::string mPasswd;
  std::string mGroup;
  // Why the entry is not trusted; "" when it is.
  std::string mReason;
  friend void PrintTo(const cTrustAccountsCase& row, std::ostream* os) { *os << row.mName; }
};

class kxSettingsPolicyAccountsTest : public testing::TestWithParam<cTrustAccountsCase>
{
};

// The user (uid 0 of a private namespace, named alice) made the settings
// file or its folder group-writable under the umask 002. The group may write
// them only when nobody but alice can act as that group: another account
// whose primary group it is, though never listed as its member, makes files
// as it, and every group entry with its id names members. Settings that are
// not trusted are ignored with a warning that names the entry and says why.
TEST_P(kxSettingsPolicyAccountsTest, AGroupWritableEntryIsTrustedOnlyForTheOwnersOwnGroup)
{
  const cTrustAccountsCase& row = GetParam();
  const bool trusted = row.mReason.empty();
  for (const bool folderWritable : {false, true})
  {
    const std::string folder = kxTestSandbox::MakeFolder("trusted");
    const std::string file = folder + "settings.conf";
    const std::string entry = folderWritable ? folder.substr(0, folder.size() - 1) : file;
    // Each run decides anew: a child process is a run of its own.
    kxTestUser::RunWithAccounts(row.mPasswd, row.mGroup, [&] {
      std::ofstream(file) << "[Converter]\n";
      ASSERT_EQ(::chmod(folder.c_str(), folderWritable ? 0775 : 0755), 0);
      ASSERT_EQ(::chmod(file.c_str(), folderWritable ? 0644 : 0664), 0);
      kxString reason;
      EXPECT_EQ(kxSettingsPolicy::IsTrusted(entry, reason), trusted) << entry;
      EXPECT_EQ(reason, row.mReason) << entry;

      kxLogger::StartCapture(kxLogger::LevelWarning);
      // Asked again, as a search of many names asks: one warning.
      for (int ask = 0; ask < 2; ++ask)
        EXPECT_EQ(kxSettingsPolicy::IsTrustedSettingsFile(file), trusted) << entry;
      kxLogger::StopCapture(kxLogger::LevelWarning);
      const kxStringList warnings = kxLogger::GetCapturedLines(kxLogger::LevelWarning);
      if (trusted)
        EXPECT_THAT(warnings, testing::IsEmpty());
      else
        EXPECT_THAT(warnings, testing::ElementsAre(testing::EndsWith(
                                "\tIgnoring the settings in " + entry + ": it " + row.mReason + ".\n")));
      kxLogger::ClearCapturedLines(kxLogger::LevelWarning);
    });
  }
}

INSTANTIATE_TEST_SUITE_P(
  Accounts, kxSettingsPolicyAccountsTest,
  testing::Values(
    cTrustAccountsCase{"OwnGroupAlone", kAliceAccount, "alice:x:0:\n", ""},
    cTrustAccountsCase{"OwnerListedInOwnGroup", kAliceAccount, "alice:x:0:alice\n", ""},
    cTrustAccountsCase{"OtherAccountsInOtherGroups", kAliceAccount + kLongAccount,
                       "alice:x:0:\nusers:x:100:\n", ""},
    cTrustAccountsCase{"SecondEntryOfTheIdListingTheOwner", kAliceAccount,
                       "alice:x:0:\nalicework:x:0:alice\n", ""},
    cTrustAccountsCase{"AnotherAccountsPrimaryGroup",
                       kAliceAccount + "mallory:x:4242:0::/home/mallory:/bin/sh\n", "alice:x:0:\n",
                       kShared},
    cTrustAccountsCase{"AnotherAccountsPrimaryGroupInALongEntry",
                       kAliceAccount + "mallory:x:4242:0:" + std::string(3000, 'm') +
                         ":/home/mallory:/bin/sh\n",
                       "alice:x:0:\n", kShared},
    cTrustAccountsCase{"AnotherMemberListed", kAliceAccount, "alice:x:0:alice,mallory\n", kShared},
    cTrustAccountsCase{"AnotherMemberInASecondEntryOfTheId", kAliceAccount,
                       "alice:x:0:\nalicework:x:0:mallory\n", kShared},
    cTrustAccountsCase{"AnotherMemberInALongSecondEntryOfTheId", kAliceAccount,
                       "alice:x:0:\nalicework:x:0:" + std::string(3000, 'm') + "\n", kShared},
    cTrustAccountsCase{"GroupNotNamedAfterTheOwner", kAliceAccount, "staff:x:0:\n", kShared},
    cTrustAccountsCase{"NotTheOwnersPrimaryGroup", "alice:x:0:100::/home/alice:/bin/sh\n",
                       "alice:x:0:\nusers:x:100:\n", kShared}),
  kxTestRowName());

// Makes the account or group database unreadable to this process: the
// mounted file loses its modes, and the namespace's root the capabilities
// that read past them.
void MakeUnreadable(const char* database)
{
  ASSERT_EQ(::chmod(database, 0), 0) << database;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  ASSERT_EQ(::syscall(SYS_capget, &header, data), 0);
  data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
  ASSERT_EQ(::syscall(SYS_capset, &header, data), 0);
}

// A database that cannot be read leaves the group's members unknown: the
// entry is not trusted, and the warning says what could not be read rather
// than that others may write it.
TEST(kxSettingsPolicyTest, AnUnreadableDatabaseLeavesAGroupWritableEntryUntrustedSayingSo)
{
  for (const char* database : {"/etc/group", "/etc/passwd"})
  {
    const std::string folder = kxTestSandbox::MakeFolder("unreadable");
    const std::string file = folder + "settings.conf";
    kxTestUser::RunWithAccounts(kAliceAccount, "alice:x:0:\n", [&] {
      std::ofstream(file) << "[Converter]\n";
      ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
      MakeUnreadable(database);
      const std::string reason = std::string("is writable by its group, and the ") +
                                 (database == std::string("/etc/group") ? "group" : "account") +
                                 " database cannot be read";
      kxString found;
      EXPECT_FALSE(kxSettingsPolicy::IsTrusted(file, found));
      EXPECT_EQ(found, reason);
      kxLogger::StartCapture(kxLogger::LevelWarning);
      EXPECT_FALSE(kxSettingsPolicy::IsTrustedSettingsFile(file));
      kxLogger::StopCapture(kxLogger::LevelWarning);
      EXPECT_THAT(kxLogger::GetCapturedLines(kxLogger::LevelWarning),
                  testing::ElementsAre(
                    testing::EndsWith("\tIgnoring the settings in " + file + ": it " + reason + ".\n")));
      // Without its group's right to write, the file needs no database.
      ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
      EXPECT_TRUE(kxSettingsPolicy::IsTrusted(file, found));
    });
  }
}

// What a run trusted at an entry's first look-up is what it uses: a later
// change of the entry's modes or of the databases is not looked at again.
TEST(kxSettingsPolicyTest, ARunKeepsItsFirstDecisionOfEachEntry)
{
  const std::string folder = kxTestSandbox::MakeFolder("decided");
  kxTestUser::RunWithAccounts(kAliceAccount, "alice:x:0:\n", [&] {
    const std::string trusted = folder + "trusted.conf";
    const std::string ignored = folder + "ignored.conf";
    std::ofstream(trusted) << "[Converter]\n";
    std::ofstream(ignored) << "[Converter]\n";
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(trusted.c_str(), 0664), 0);
    ASSERT_EQ(::chmod(ignored.c_str(), 0666), 0);
    EXPECT_TRUE(kxSettingsPolicy::IsTrustedSettingsFile(trusted));
    EXPECT_FALSE(kxSettingsPolicy::IsTrustedSettingsFile(ignored));
    ASSERT_EQ(::chmod(trusted.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(ignored.c_str(), 0644), 0);
    std::ofstream("/etc/group", std::ios::app) << "alicework:x:0:mallory\n";
    EXPECT_TRUE(kxSettingsPolicy::IsTrustedSettingsFile(trusted));
    EXPECT_FALSE(kxSettingsPolicy::IsTrustedSettingsFile(ignored));
  });
}
} // namespace
