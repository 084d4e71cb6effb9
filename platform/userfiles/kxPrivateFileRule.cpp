#include "kxPrivateFileRule.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr mode_t kFileMode = 0600;

int OpenRetrying(const std::string& path, int flags)
{
  int descriptor = -1;
  do
    descriptor = ::open(path.c_str(), flags | O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW, kFileMode);
  while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

int CloseWith(int descriptor, int error)
{
  ::close(descriptor);
  errno = error;
  return -1;
}
} // namespace

bool kxIsOwnSoleFile(const struct stat& info)
{
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

int kxOpenPrivateFileForAppending(const std::string& path)
{
  int descriptor = OpenRetrying(path, O_CREAT | O_EXCL);
  // Without blocking, so that a FIFO put there cannot stall the open.
  if (descriptor < 0 && errno == EEXIST)
    descriptor = OpenRetrying(path, O_NONBLOCK);
  if (descriptor < 0)
  {
    // A FIFO without a reader, or a device.
    if (errno == ENXIO)
      errno = EPERM;
    return -1;
  }
  struct stat info = {};
  if (::fstat(descriptor, &info) != 0 || !kxIsOwnSoleFile(info))
    return CloseWith(descriptor, EPERM);
  // The umask may have taken owner bits away, and a file made before under
  // a looser one becomes private too.
  if (::fcntl(descriptor, F_SETFL, O_APPEND) != 0 || ::fchmod(descriptor, kFileMode) != 0)
    return CloseWith(descriptor, errno);
  return descriptor;
}
