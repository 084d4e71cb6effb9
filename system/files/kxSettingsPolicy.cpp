#include "kxSettingsPolicy.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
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

// Whether a group may write a settings entry, as far as the account and
// group databases tell.
enum class cGroupKind
{
  // The owner's private group (see the header).
  Private,
  Shared,
  // A database or one of its entries cannot be read: who the group's
  // members are cannot be told, so the group counts as shared.
  AccountsUnreadable,
  GroupsUnreadable
};

// The entry that the reentrant `lookUp` (getpwuid_r, getgrgid_r) finds for
// the id: 0, ENOENT when there is none, or the error of the look-up.
template <class TId, class TEntry>
int FindEntry(int (*lookUp)(TId, TEntry*, char*, size_t, TEntry**), TId id, TEntry& entry,
              std::vector<char>& buffer)
{
  TEntry* found = nullptr;
  int error = 0;
  for (buffer.resize(kEntryBufferSize);
       (error = lookUp(id, &entry, buffer.data(), buffer.size(), &found)) == ERANGE;)
    buffer.resize(buffer.size() * 2);
  return error != 0 ? error : found != nullptr ? 0 : ENOENT;
}

// Calls `isShared` for every entry of a database that the reentrant `next`
// (getpwent_r, getgrent_r) walks between `rewind` and `end`, until one
// answers true. Shared then, Private when none does, `unreadable` when an
// entry cannot be read.
template <class TEntry>
cGroupKind WalkDatabase(void (*rewind)(), int (*next)(TEntry*, char*, size_t, TEntry**), void (*end)(),
                        cGroupKind unreadable, const std::function<bool(const TEntry&)>& isShared)
{
  // The enumeration's position is the process's own: one walk at a time.
  static std::mutex walkMutex;
  const std::lock_guard<std::mutex> lock(walkMutex);
  std::vector<char> buffer(kEntryBufferSize);
  TEntry entry = {};
  TEntry* found = nullptr;
  cGroupKind kind = cGroupKind::Private;
  rewind();
  for (;;)
  {
    const int error = next(&entry, buffer.data(), buffer.size(), &found);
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
      kind = unreadable;
      break;
    }
    if (isShared(entry))
    {
      kind = cGroupKind::Shared;
      break;
    }
  }
  end();
  return kind;
}

// Whether the database file is there but cannot be read. The look-ups then
// pass it by for the next source of the name service (systemd answers for
// root and nobody) without an error: they would tell of a group that is
// not there.
bool IsUnreadable(const char* database)
{
  const int descriptor = ::open(database, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor >= 0)
    ::close(descriptor);
  return descriptor < 0 && errno != ENOENT;
}

// What the group is to the owner (see the header). Every entry with the
// group's id counts: a second group entry of that id lists members too, and
// an account whose primary group it is makes files as it without being
// listed.
cGroupKind GetGroupKind(gid_t groupId, uid_t owner)
{
  if (IsUnreadable("/etc/passwd"))
    return cGroupKind::AccountsUnreadable;
  if (IsUnreadable("/etc/group"))
    return cGroupKind::GroupsUnreadable;
  passwd user = {};
  std::vector<char> userBuffer;
  int error = FindEntry(::getpwuid_r, owner, user, userBuffer);
  if (error != 0)
    return error == ENOENT ? cGroupKind::Shared : cGroupKind::AccountsUnreadable;
  if (user.pw_gid != groupId)
    return cGroupKind::Shared;
  const std::string userName = user.pw_name;
  struct group entry = {};
  std::vector<char> groupBuffer;
  error = FindEntry(::getgrgid_r, groupId, entry, groupBuffer);
  if (error != 0)
    return error == ENOENT ? cGroupKind::Shared : cGroupKind::GroupsUnreadable;
  if (userName != entry.gr_name)
    return cGroupKind::Shared;
  const cGroupKind members = WalkDatabase<struct group>(
    ::setgrent, ::getgrent_r, ::endgrent, cGroupKind::GroupsUnreadable, [&](const struct group& other) {
      if (other.gr_gid != groupId)
        return false;
      for (char** member = other.gr_mem; *member != nullptr; ++member)
        if (userName != *member)
          return true;
      return false;
    });
  if (members != cGroupKind::Private)
    return members;
  return WalkDatabase<passwd>(
    ::setpwent, ::getpwent_r, ::endpwent, cGroupKind::AccountsUnreadable,
    [&](const passwd& account) { return account.pw_gid == groupId && account.pw_uid != owner; });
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
  if ((info.st_mode & S_IWOTH) != 0)
  {
    reason = "is writable by other users";
    return false;
  }
  if ((info.st_mode & S_IWGRP) == 0)
    return true;
  switch (GetGroupKind(info.st_gid, info.st_uid))
  {
  case cGroupKind::Private:
    return true;
  case cGroupKind::Shared:
    reason = "is writable by other users";
    break;
  case cGroupKind::AccountsUnreadable:
    reason = "is writable by its group, and the account database cannot be read";
    break;
  case cGroupKind::GroupsUnreadable:
    reason = "is writable by its group, and the group database cannot be read";
    break;
  }
  return false;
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
  // A start looks the same files up hundreds of times (a migration search
  // alone probes hundreds of names in one folder), and an entry that its
  // group may write costs a walk through the account and group databases:
  // each entry is decided, and warned of, once.
  static std::mutex decidedMutex;
  static std::map<std::string, bool> decided;
  const std::string folder = FolderOf(nativePath);
  const std::lock_guard<std::mutex> lock(decidedMutex);
  for (const std::string& entry : {folder, nativePath})
  {
    auto found = decided.find(entry);
    if (found == decided.end())
    {
      kxString reason;
      found = decided.emplace(entry, IsTrusted(entry, reason)).first;
      if (!found->second)
        kxLogger::LogWarning("Ignoring the settings in " + entry + ": it " + reason + ".");
    }
    if (!found->second)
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
