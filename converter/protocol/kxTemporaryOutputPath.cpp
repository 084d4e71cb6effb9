#include "kxTemporaryOutputPath.h"

#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kxOutputPathParts.h"

namespace
{
const std::size_t kMaxFileNameBytes = 255;
const std::string kPartMark = ".part-";

bool IsContinuationByte(char byte)
{
  return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}

// Where kPartMark begins in a temporary's name: after a name of at least a
// byte and before nothing but a digit or more. npos for a name that is no
// temporary's.
std::size_t FindPartMark(const std::string& temporaryName)
{
  const std::size_t mark = temporaryName.rfind(kPartMark);
  if (mark == std::string::npos || mark == 0)
    return std::string::npos;
  const std::size_t digits = mark + kPartMark.size();
  if (digits == temporaryName.size() ||
      temporaryName.find_first_not_of("0123456789", digits) != std::string::npos)
    return std::string::npos;
  return mark;
}

// The process id at the end of a temporary's name; 0 where there is none or
// it cannot be one.
pid_t GetWriter(const std::string& temporaryName)
{
  const std::size_t mark = FindPartMark(temporaryName);
  if (mark == std::string::npos)
    return 0;
  const std::string digits = temporaryName.substr(mark + kPartMark.size());
  if (digits.size() > 10)
    return 0;
  const long long writer = std::stoll(digits);
  return writer > INT_MAX ? 0 : static_cast<pid_t>(writer);
}

// The writer's lock: the whole file, for writing. A read lock on it tells
// whether the writer holds it.
bool SetLock(int file, short type)
{
  struct flock lock
  {
  };
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return fcntl(file, F_OFD_SETLK, &lock) == 0;
}

kxTemporaryState JudgeTemporary(int folder, const std::string& name, bool remove)
{
  // Only a name a converter writes: its id can be a process's.
  if (GetWriter(name) <= 0)
    return kxTemporaryState::Written;
  // Without blocking: a FIFO put there must not stall the open.
  const int file =
    openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0)
    return kxTemporaryState::Written;
  kxTemporaryState state = kxTemporaryState::Written;
  struct stat status
  {
  };
  if (fstat(file, &status) == 0 && S_ISREG(status.st_mode) && SetLock(file, F_RDLCK))
  {
    state =
      status.st_uid == geteuid() ? kxTemporaryState::LeftOver : kxTemporaryState::LeftOverOfAnotherUser;
  }
  // Removed only while the name still stands for the file whose lock is
  // held here.
  struct stat named
  {
  };
  if (remove && state == kxTemporaryState::LeftOver &&
      fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == status.st_dev &&
      named.st_ino == status.st_ino)
    unlinkat(folder, name.c_str(), 0);
  close(file);
  return state;
}
} // namespace

std::string kxGetTemporaryOutputPath(const std::string& outputPath, int64_t processId)
{
  std::string name = kxOutputPathParts::Split(outputPath).mName;
  // OUTPUT's folder as it is spelled, "" for a bare name.
  const std::string folder = outputPath.substr(0, outputPath.size() - name.size());
  const std::string suffix = kPartMark + std::to_string(processId);

  if (name.size() + suffix.size() > kMaxFileNameBytes)
  {
    std::size_t length = kMaxFileNameBytes - suffix.size();
    // Never cut inside a multi-byte character: back up to a lead byte.
    while (length > 0 && IsContinuationByte(name[length]))
      --length;
    name.resize(length);
  }
  return folder + name + suffix;
}

std::string kxGetOutputNameOfTemporary(const std::string& temporaryName)
{
  const std::size_t mark = FindPartMark(temporaryName);
  return mark == std::string::npos ? "" : temporaryName.substr(0, mark);
}

bool kxLockTemporary(int file)
{
  return SetLock(file, F_WRLCK);
}

kxTemporaryState kxGetTemporaryState(int folder, const std::string& name)
{
  return JudgeTemporary(folder, name, false);
}

kxTemporaryState kxRemoveLeftOverTemporary(int folder, const std::string& name)
{
  return JudgeTemporary(folder, name, true);
}
