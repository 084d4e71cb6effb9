/*
 * Creates, writes and reads files that belong to the current user alone, and makes folders of the
 * same kind. WriteNew builds on CreateNew, which accepts only a name not yet taken; ReadAll
 * instead checks an existing entry by name and then again through the opened descriptor. Failures
 * come back as -1, an errno or false, and no state is kept between calls.
 */
#include "kxPrivateFile.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "kxPrivateFileRule.h"
#include "kxSettingsPolicy.h"

namespace
{
// The policy's modes of private files and the user's folders.
constexpr mode_t kFileMode = kxSettingsPolicy::kPrivateFileMode;
constexpr mode_t kFolderMode = kxSettingsPolicy::kUserFolderMode;

int OpenRetrying(const std::string& nativePath, int flags, mode_t mode = 0)
{
  int descriptor = -1;
  do
    descriptor = ::open(nativePath.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
  while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

// Closes the descriptor unless `keep`; returns it or -1.
int KeepOrClose(int descriptor, bool keep)
{
  if (descriptor >= 0 && !keep)
  {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

// Whether the entry (not followed) is a regular file of this user with
// mode 0600; `info` is its lstat, `reason` tells why not.
bool IsPrivateFile(const std::string& nativePath, struct stat& info, kxString& reason)
{
  if (::lstat(nativePath.c_str(), &info) != 0)
  {
    reason = "it cannot be found";
    return false;
  }
  // The mask 07777 takes in the setuid, setgid and sticky bits, so a mode of 04600 is refused just
  // as 0640 is.
  if (kxPrivateFile::IsOwnSoleFile(info) && (info.st_mode & 07777) == kFileMode)
    return true;
  // The first condition that applies gives the reason; the mode is blamed only after the others
  // are ruled out.
  reason = S_ISLNK(info.st_mode)        ? "it is a link"
           : !S_ISREG(info.st_mode)     ? "it is no regular file"
           : info.st_uid != ::geteuid() ? "it belongs to another user"
           : info.st_nlink != 1         ? "it has other names (hard links)"
                                        : "its mode is not 0600";
  return false;
}
} // namespace

int kxPrivateFile::CreateNew(const std::string& nativePath)
{
  // O_EXCL makes the open fail when the name exists, even as a dangling link, so the descriptor is
  // that of a new file.
  const int descriptor = OpenRetrying(nativePath, O_WRONLY | O_CREAT | O_EXCL, kFileMode);
  // The umask may have taken owner bits away: the mode is set, not masked.
  return KeepOrClose(descriptor, descriptor >= 0 && ::fchmod(descriptor, kFileMode) == 0);
}

int kxPrivateFile::WriteNew(const std::string& nativePath, const std::string& text)
{
  const int descriptor = CreateNew(nativePath);
  if (descriptor < 0)
    return errno;
  size_t written = 0;
  int error = 0;
  while (written < text.size())
  {
    const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR)
      continue;
    // A write that takes 0 bytes could repeat forever, so it ends the loop and is reported as
    // ENOSPC.
    if (count <= 0)
    {
      error = count < 0 ? errno : ENOSPC;
      break;
    }
    written += static_cast<size_t>(count);
  }
  // Closing can report a late write error; an earlier error is kept, as it names the step that
  // failed first.
  if (::close(descriptor) != 0 && error == 0)
    error = errno;
  if (error != 0)
    ::unlink(nativePath.c_str());
  return error;
}

int kxPrivateFile::OpenForAppending(const std::string& nativePath)
{
  return kxOpenPrivateFileForAppending(nativePath);
}

bool kxPrivateFile::ReadAll(const std::string& nativePath, std::string& content, kxString& reason)
{
  content.clear();
  struct stat checked = {};
  if (!IsPrivateFile(nativePath, checked, reason))
    return false;
  // O_NONBLOCK keeps the open from waiting for a writer if a FIFO has taken the name since the
  // check.
  const int descriptor = OpenRetrying(nativePath, O_RDONLY | O_NONBLOCK);
  struct stat opened = {};
  // Device and inode together identify the file; owner, names and mode are tested again because
  // they may have changed since the lstat.
  if (descriptor < 0 || ::fstat(descriptor, &opened) != 0 || opened.st_dev != checked.st_dev ||
      opened.st_ino != checked.st_ino || !IsOwnSoleFile(opened) || (opened.st_mode & 07777) != kFileMode)
  {
    KeepOrClose(descriptor, false);
    reason = "it changed while it was opened";
    return false;
  }
  char buffer[65536];
  ssize_t count = 0;
  while ((count = ::read(descriptor, buffer, sizeof(buffer))) != 0)
  {
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0)
    {
      ::close(descriptor);
      content.clear();
      reason = "it cannot be read";
      return false;
    }
    content.append(buffer, static_cast<size_t>(count));
  }
  ::close(descriptor);
  return true;
}

bool kxPrivateFile::IsOwnRegularFile(const struct stat& info)
{
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

bool kxPrivateFile::IsOwnSoleFile(const struct stat& info)
{
  return kxIsOwnSoleFile(info);
}

bool kxPrivateFile::MakeFolder(const std::string& nativePath)
{
  // An existing folder keeps the mode its owner gave it.
  const bool made = ::mkdir(nativePath.c_str(), kFolderMode) == 0;
  // EEXIST says only that the name is taken, perhaps by a file or a link, so the lstat below
  // decides what is there.
  if (!made && errno != EEXIST)
    return false;
  struct stat info = {};
  return ::lstat(nativePath.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (!made || ::chmod(nativePath.c_str(), kFolderMode) == 0);
}
