#include "kxConversionLog.h"

#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#include "kxConverterProtocol.h"
#include "kxOutputPathParts.h"
#include "kxPrivateFileRule.h"

namespace
{
// What the signal handler needs, set while a log file is open: the file, the
// line's start after its time stamp and the local time's offset from UTC.
volatile sig_atomic_t gSignalFile = -1;
char gSignalHead[64];
long gSignalOffset = 0;

// Appends `value` with at least `digits` digits at `at`; returns the end.
char* PutNumber(char* at, long value, int digits)
{
  char reversed[24];
  int count = 0;
  do
  {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 || count < digits);
  while (count > 0)
    *at++ = reversed[--count];
  return at;
}

char* PutText(char* at, const char* text)
{
  while (*text != '\0')
    *at++ = *text++;
  return at;
}

// "2024-06-18T10:15:02+0200" for `seconds` since the epoch, local time
// `offset` seconds from UTC, without the C library's time functions (none is
// async-signal-safe); the civil date from days as in the proleptic Gregorian
// calendar.
char* PutTimeStamp(char* at, long seconds, long offset)
{
  const long local = seconds + offset;
  long days = local / 86400;
  long second = local % 86400;
  if (second < 0)
  {
    second += 86400;
    --days;
  }
  days += 719468;
  const long era = (days >= 0 ? days : days - 146096) / 146097;
  const long dayOfEra = days - era * 146097;
  const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long monthIndex = (5 * dayOfYear + 2) / 153;
  const long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  at = PutNumber(at, year, 4);
  *at++ = '-';
  at = PutNumber(at, month, 2);
  *at++ = '-';
  at = PutNumber(at, day, 2);
  *at++ = 'T';
  at = PutNumber(at, second / 3600, 2);
  *at++ = ':';
  at = PutNumber(at, second / 60 % 60, 2);
  *at++ = ':';
  at = PutNumber(at, second % 60, 2);
  *at++ = offset < 0 ? '-' : '+';
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  at = PutNumber(at, minutes / 60, 2);
  return PutNumber(at, minutes % 60, 2);
}
} // namespace

kxConversionLog::~kxConversionLog()
{
  if (mFile < 0)
    return;
  if (gSignalFile == mFile)
    gSignalFile = -1;
  close(mFile);
}

bool kxConversionLog::Open(const std::string& path)
{
  const int file = kxOpenPrivateFileForAppending(path);
  if (file < 0)
    return false;
  mFile = file;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  gSignalOffset = local.tm_gmtoff;
  char* end = PutText(gSignalHead, " VoximaConvert[");
  end = PutNumber(end, getpid(), 1);
  *PutText(end, "] ERROR stopped by signal ") = '\0';
  gSignalFile = file;
  return true;
}

void kxConversionLog::NameFolder(const std::string& handed, const std::string& named)
{
  mHandedFolder = handed;
  mNamedFolder = named;
}

void kxConversionLog::Write(const char* level, const std::string& text)
{
  if (mFile < 0)
    return;
  std::string shown = text;
  if (!mHandedFolder.empty() && text.find(mHandedFolder) != std::string::npos)
  {
    // Looked at for each such line: the folder may have moved meanwhile.
    const int folder = open(mHandedFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const std::string name =
      folder >= 0 ? kxOutputPathParts::GetFolderName(folder, mNamedFolder) : mNamedFolder;
    if (folder >= 0)
      close(folder);
    shown = kxOutputPathParts::NameFolder(text, mHandedFolder, name);
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
  const std::string line = std::string(stamp) + " VoximaConvert[" + std::to_string(getpid()) + "] " +
                           level + " " + kxConverterProtocol::SanitizeText(shown) + "\n";
  // A short or failed write costs a log line, never the conversion.
  if (::write(mFile, line.data(), line.size()) < 0)
    return;
}

void kxConversionLog::WriteStopped(int signal)
{
  const int file = gSignalFile;
  if (file < 0)
    return;
  struct timespec now
  {
  };
  clock_gettime(CLOCK_REALTIME, &now);
  char line[160];
  char* end = PutTimeStamp(line, static_cast<long>(now.tv_sec), gSignalOffset);
  end = PutText(end, gSignalHead);
  end = PutNumber(end, signal, 1);
  *end++ = '\n';
  if (::write(file, line, static_cast<size_t>(end - line)) < 0)
    return;
}
