#include "kxTrustedPath.h"

#include <cerrno>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Whether the group is the owner's private group: named after the owner, the
// owner's primary group and listing nobody else. Desktops give users such a
// group and the umask 002, so their own files are group-writable without
// anybody else being able to write them.
bool IsPrivateGroupOf(gid_t groupId, uid_t owner)
{
  const passwd* user = ::getpwuid(owner);
  if (user == nullptr || user->pw_gid != groupId)
    return false;
  const std::string userName = user->pw_name;
  const struct group* entry = ::getgrgid(groupId);
  if (entry == nullptr || userName != entry->gr_name)
    return false;
  for (char** member = entry->gr_mem; *member != nullptr; ++member)
  {
    if (userName != *member)
      return false;
  }
  return true;
}
} // namespace

bool kxTrustedPath::IsTrusted(const std::string& nativePath, kxString& reason)
{
  struct stat info = {};
  if (::stat(nativePath.c_str(), &info) != 0)
  {
    if (errno == ENOENT)
      return true;
    reason = "cannot be examined";
    return false;
  }
  if (info.st_uid != 0 && info.st_uid != ::geteuid())
  {
    reason = "belongs to another user";
    return false;
  }
  if ((info.st_mode & S_IWOTH) != 0 ||
      ((info.st_mode & S_IWGRP) != 0 && !IsPrivateGroupOf(info.st_gid, info.st_uid)))
  {
    reason = "is writable by other users";
    return false;
  }
  return true;
}

bool kxTrustedPath::MakeFolders(const std::string& nativePath, mode_t mode)
{
  // Each missing folder is made on its own: a library's recursive make would
  // give the parents the umask's mode.
  for (size_t end = nativePath.find('/', 1);; end = nativePath.find('/', end + 1))
  {
    const std::string folder = nativePath.substr(0, end);
    if (!folder.empty() && ::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST)
      return false;
    if (end == std::string::npos)
      break;
  }
  struct stat info = {};
  return ::stat(nativePath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool kxTrustedPath::MakeFile(const std::string& nativePath, mode_t mode)
{
  const int descriptor =
    ::open(nativePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (descriptor >= 0)
    ::close(descriptor);
  else if (errno != EEXIST)
    return false;
  struct stat info = {};
  return ::stat(nativePath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
