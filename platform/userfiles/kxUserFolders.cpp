#include "kxUserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

const char* const kMakerFolderName = "Tarnhold";

namespace
{
// Without a trailing "/".
std::string GetHomeFolder()
{
  const char* home = std::getenv("HOME");
  std::string folder;
  passwd entry;
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (home && home[0] == '/')
    folder = home;
  else if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
    folder = found->pw_dir;
  while (!folder.empty() && folder.back() == '/')
    folder.pop_back();
  return folder;
}

std::string GetFolder(const char* variable, const char* inHome)
{
  const char* value = std::getenv(variable);
  std::string folder = value && value[0] == '/' ? std::string(value) : GetHomeFolder() + inHome;
  if (folder.back() != '/')
    folder += '/';
  return folder;
}
} // namespace

std::string kxGetUserDataFolder()
{
  return GetFolder("XDG_DATA_HOME", "/.local/share");
}

std::string kxGetUserConfigFolder()
{
  return GetFolder("XDG_CONFIG_HOME", "/.config");
}

std::string kxGetUserStateFolder()
{
  return GetFolder("XDG_STATE_HOME", "/.local/state");
}
