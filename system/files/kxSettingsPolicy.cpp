#include "kxSettingsPolicy.h"

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kxLogger.h"
#include "kxPrivateFile.h"

namespace
{
// Room for one account or group entry; grown while a look-up asks for more.
constexpr size_t kEntryBufferSize = 1024;

// The entry that the reentrant `lookUp` (getpwuid_r, getgrgid_r) finds for
// the id; false when there is none or it cannot be looked up.
template <class TId, class TEntry>
bool FindEntry(int (*lookUp)(TId, TEntry*, char*, size_t, TEntry**), TId id, TEntry& entry,
               std::vector<char>& buffer)
{
  TEntry* found = nullptr;
  int error = 0;
  for (buffer.resize(kEntryBufferSize);
       (error = lookUp(id, &entry, buffer.data(), buffer.size(), &found)) == ERANGE;)
    buffer.resize(buffer.size() * 2);
  return error == 0 && found != nullptr;
}

// Whether an account other than the owner has the group as its primary
// group. Such accounts are not listed as the group's members, yet they make
// its files. Unsure (the database cannot be read through) counts as yes.
bool IsPrimaryGroupOfAnotherAccount(gid_t groupId, uid_t owner)
{
  // The enumeration's position is the process's own: one walk at a time.
  static std::mutex walkMutex;
  const std::lock_guard<std::mutex> lock(walkMutex);
  std::vector<char> buffer(kEntryBufferSize);
  passwd account = {};
  passwd* found = nullptr;
  bool shared = false;
  ::setpwent();
  for (;;)
  {
    const int error = ::getpwent_r(&account, buffer.data(), buffer.size(), &found);
    if (error == ERANGE)
    {
      // The entry is read again into the larger buffer.
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error == ENOENT)
      break;
    if (error != 0 || found == nullptr)
    {
      shared = true;
      break;
    }
    if (account.pw_gid == groupId && account.pw_uid != owner)
    {
      shared = true;
      break;
    }
  }
  ::endpwent();
  return shared;
}

// Whether the group is the owner's private group (see the header).
bool IsPrivateGroupOf(gid_t groupId, uid_t owner)
{
  passwd user = {};
  std::vector<char> userBuffer;
  if (!FindEntry(::getpwuid_r, owner, user, userBuffer) || user.pw_gid != groupId)
    return false;
  const std::string userName = user.pw_name;
  struct group entry = {};
  std::vector<char> groupBuffer;
  if (!FindEntry(::getgrgid_r, groupId, entry, groupBuffer) || userName != entry.gr_name)
    return false;
  for (char** member = entry.gr_mem; *member != nullptr; ++member)
  {
    if (userName != *member)
      return false;
  }
  return !IsPrimaryGroupOfAnotherAccount(groupId, owner);
}

// The folder that holds the entry, as an absolute path.
std::string FolderOf(const std::string& nativePath)
{
  std::error_code error;
  return std::filesystem::absolute(nativePath, error).lexically_normal().parent_path().string();
}

// Makes the file, empty, with `mode` at most when nothing of that name
// exists.
void MakeFile(const std::string& nativePath, mode_t mode)
{
  const int descriptor =
    ::open(nativePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (descriptor >= 0)
    ::close(descriptor);
}
} // namespace

bool kxSettingsPolicy::IsTrusted(const std::string& nativePath, kxString& reason)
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

bool kxSettingsPolicy::MakeFolders(const std::string& nativePath, mode_t mode)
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

bool kxSettingsPolicy::IsTrustedSettingsFile(const std::string& nativePath)
{
  // A migration search alone probes hundreds of names in one folder: each
  // entry is reported once.
  static std::mutex reportedMutex;
  static std::set<std::string> reported;
  const std::string folder = FolderOf(nativePath);
  for (const std::string& entry : {folder, nativePath})
  {
    kxString reason;
    if (IsTrusted(entry, reason))
      continue;
    const std::lock_guard<std::mutex> lock(reportedMutex);
    if (reported.insert(entry).second)
      kxLogger::LogWarning("Ignoring the settings in " + entry + ": it " + reason + ".");
    return false;
  }
  return true;
}

void kxSettingsPolicy::MakeSettingsFile(const std::string& nativePath, cSettingsFile kind)
{
  const std::string folder = FolderOf(nativePath);
  if (!MakeFolders(folder, kind == cSettingsFile::System ? kSystemFolderMode : kUserFolderMode))
    return;
  if (kind == cSettingsFile::UserPrivate)
  {
    const int descriptor = kxPrivateFile::CreateNew(nativePath);
    if (descriptor >= 0)
      ::close(descriptor);
  }
  else
    MakeFile(nativePath, kOwnFileMode);
}
