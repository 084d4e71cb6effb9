/*
 * Finds the user's data, configuration and state folders: each public function hands GetFolder its
 * XDG variable, which counts only when absolute, and a default that is otherwise joined to the
 * home folder.
 */
#include "kxUserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

const char* const kMakerFolderName = "Tarnhold";

namespace
{
// Without a trailing "/".
kxString GetHomeFolder()
{
  const char* home = std::getenv("HOME");
  kxString folder;
  passwd entry;
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (home && home[0] == '/')
    folder = home;
  else if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
    folder = found->pw_dir;
  // A home of "/" becomes "", so joining "/.config" gives "/.config" and not "//.config".
  while (!folder.empty() && folder.back() == '/')
    folder.pop_back();
  return folder;
}

kxString GetFolder(const char* variable, const char* inHome)
{
  const char* value = std::getenv(variable);
  kxString folder = value && value[0] == '/' ? kxString(value) : GetHomeFolder() + inHome;
  if (folder.back() != '/')
    folder += '/';
  return folder;
}
} // namespace

kxString kxGetUserDataFolder()
{
  return GetFolder("XDG_DATA_HOME", "/.local/share");
}

kxString kxGetUserConfigFolder()
{
  return GetFolder("XDG_CONFIG_HOME", "/.config");
}

kxString kxGetUserStateFolder()
{
  return GetFolder("XDG_STATE_HOME", "/.local/state");
}
