/*
 * Checks how the user's data, config and state folders follow from the environment. Each row
 * overrides HOME and the three XDG variables, works out the expected base folder and compares all
 * three functions with it. The overrides must be in place before those functions are called and
 * last until the test ends.
 */
#include "kxUserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kxScopedEnvironmentVariable.h"
#include "kxTestRowName.h"

namespace
{
struct cFolderCase
{
  const char* mName;
  // XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_STATE_HOME alike; null unsets.
  const char* mVariable;
  const char* mHome;
  // With "~" for the account database's home folder; then the folder of
  // ~/.local/share, ~/.config or ~/.local/state.
  const char* mBase;
};

using kxUserFoldersTest = testing::TestWithParam<cFolderCase>;

std::string GetAccountHome()
{
  // Looks the user up by id in the account database, so the result does not depend on the HOME
  // that the test has overridden.
  const passwd* entry = ::getpwuid(::getuid());
  return entry ? entry->pw_dir : "";
}
} // namespace

TEST_P(kxUserFoldersTest, FollowTheBaseDirectoryRule)
{
  const cFolderCase& row = GetParam();
  const kxScopedEnvironmentVariable home("HOME", row.mHome);
  const kxScopedEnvironmentVariable data("XDG_DATA_HOME", row.mVariable);
  const kxScopedEnvironmentVariable config("XDG_CONFIG_HOME", row.mVariable);
  const kxScopedEnvironmentVariable state("XDG_STATE_HOME", row.mVariable);
  const std::string base = row.mBase[0] == '~' ? GetAccountHome() + (row.mBase + 1) : row.mBase;
  // An absolute variable is the whole folder, with no suffix added: "/xdg/own" gives "/xdg/own/"
  // three times. With "xdg/own" and HOME "/home/u" the data folder is "/home/u/.local/share/". The
  // null test must come first, as the next one reads a character.
  const bool inHome = row.mVariable == nullptr || row.mVariable[0] != '/';
  EXPECT_EQ(kxGetUserDataFolder(), inHome ? base + "/.local/share/" : base);
  EXPECT_EQ(kxGetUserConfigFolder(), inHome ? base + "/.config/" : base);
  EXPECT_EQ(kxGetUserStateFolder(), inHome ? base + "/.local/state/" : base);
}

INSTANTIATE_TEST_SUITE_P(
  Environments, kxUserFoldersTest,
  testing::Values(cFolderCase{"Absolute", "/xdg/own", "/home/u", "/xdg/own/"},
                  cFolderCase{"AbsoluteWithSlash", "/xdg/own/", "/home/u", "/xdg/own/"},
                  cFolderCase{"RelativeMeansHome", "xdg/own", "/home/u", "/home/u"},
                  cFolderCase{"EmptyMeansHome", "", "/home/u", "/home/u"},
                  cFolderCase{"UnsetMeansHome", nullptr, "/home/u", "/home/u"},
                  cFolderCase{"RelativeHomeMeansTheAccounts", nullptr, "home/u", "~"},
                  cFolderCase{"NoHomeMeansTheAccounts", "", nullptr, "~"}),
  kxTestRowName());
