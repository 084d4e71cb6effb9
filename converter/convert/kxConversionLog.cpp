#include "kxConversionLog.h"

#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#include "kxConverterProtocol.h"

kxConversionLog::~kxConversionLog()
{
  if (mFile >= 0)
  {
    close(mFile);
  }
}

bool kxConversionLog::Open(const std::string& path)
{
  mFile = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  return mFile >= 0;
}

void kxConversionLog::Write(const char* level, const std::string& text)
{
  if (mFile < 0)
  {
    return;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
  const std::string line = std::string(stamp) + " VoximaConvert[" + std::to_string(getpid()) + "] " +
                           level + " " + kxConverterProtocol::SanitizeText(text) + "\n";
  // A short or failed write costs a log line, never the conversion.
  if (::write(mFile, line.data(), line.size()) < 0)
  {
    return;
  }
}
