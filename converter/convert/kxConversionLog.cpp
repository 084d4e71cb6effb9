#include "kxConversionLog.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kxConverterProtocol.h"

kxConversionLog::~kxConversionLog()
{
  if (mFile >= 0)
    close(mFile);
}

bool kxConversionLog::Open(const std::string& path)
{
  // Without blocking, so that a FIFO put there cannot stall the open.
  const int file =
    open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (file < 0)
  {
    // A FIFO without a reader, or a device.
    if (errno == ENXIO)
      errno = EPERM;
    return false;
  }
  struct stat status
  {
  };
  if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid() ||
      status.st_nlink != 1)
  {
    close(file);
    errno = EPERM;
    return false;
  }
  // The umask may have taken owner bits away, and a file made before under
  // a looser one becomes private too.
  if (fcntl(file, F_SETFL, O_APPEND) != 0 || fchmod(file, 0600) != 0)
  {
    const int error = errno;
    close(file);
    errno = error;
    return false;
  }
  mFile = file;
  return true;
}

void kxConversionLog::Write(const char* level, const std::string& text)
{
  if (mFile < 0)
    return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
  const std::string line = std::string(stamp) + " VoximaConvert[" + std::to_string(getpid()) + "] " +
                           level + " " + kxConverterProtocol::SanitizeText(text) + "\n";
  // A short or failed write costs a log line, never the conversion.
  if (::write(mFile, line.data(), line.size()) < 0)
    return;
}
