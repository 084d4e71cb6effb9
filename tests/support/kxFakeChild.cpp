// A stand-in child program for tests. Its arguments are a list of steps done
// in order; after the last step it exits with 0:
//   out TEXT        writes TEXT and a line feed to standard output
//   err TEXT        writes TEXT and a line feed to standard error
//   raw TEXT        writes TEXT to standard output, nothing added
//   lines N MS      writes "line 1" .. "line N" to standard output, MS ms apart
//   sleep MS        waits MS milliseconds
//   exit N          exits with code N
//   crash           raises SIGSEGV
//   abort           calls abort()
//   hang            sleeps until a signal ends it
//   ignoreterm      ignores SIGTERM from here on
//   closeout        closes standard output and standard error
//   flood MB        writes MB mebibytes of 'x' lines to standard output
//   errflood MB     the same to standard error
//   echoargs        writes every following argument and a line feed, byte for
//                   byte, and exits with 0
//   env NAME        writes the value of NAME (or "<unset>") and a line feed
//   pwd             writes the working folder and a line feed
//   pid             writes its process id and a line feed
// An unknown step exits with 99. Started with a converter's command line, it
// is a fake converter instead (kxFakeConversion.h).

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <limits.h>
#include <unistd.h>

#include "kxConverterProtocol.h"
#include "kxFakeConversion.h"

namespace
{
void WriteAll(int fd, const std::string& text)
{
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0)
  {
    const ssize_t written = ::write(fd, data, left);
    if (written <= 0)
      std::_Exit(98);
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

void SleepMilliseconds(long milliseconds)
{
  ::usleep(static_cast<useconds_t>(milliseconds) * 1000u);
}

void Flood(int fd, long mebibytes)
{
  const std::string line = std::string(1023, 'x') + "\n";
  std::string block;
  for (int i = 0; i < 64; ++i)
    block += line;
  for (long i = 0; i < mebibytes * 16; ++i)
    WriteAll(fd, block);
}
} // namespace

int main(int argc, char** argv)
{
  if (argc > 1 && std::strcmp(argv[1], kxConverterProtocol::kConvert) == 0)
    return kxRunFakeConversion(argc, argv);
  for (int i = 1; i < argc; ++i)
  {
    const std::string step = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (step == "out" || step == "err" || step == "raw")
    {
      WriteAll(step == "err" ? STDERR_FILENO : STDOUT_FILENO,
               std::string(value) + (step == "raw" ? "" : "\n"));
      ++i;
    }
    else if (step == "lines")
    {
      const long count = std::atol(value);
      const long pause = i + 2 < argc ? std::atol(argv[i + 2]) : 0;
      for (long line = 1; line <= count; ++line)
      {
        WriteAll(STDOUT_FILENO, "line " + std::to_string(line) + "\n");
        SleepMilliseconds(pause);
      }
      i += 2;
    }
    else if (step == "sleep")
    {
      SleepMilliseconds(std::atol(value));
      ++i;
    }
    else if (step == "exit")
      return std::atoi(value);
    else if (step == "crash")
    {
      // The default action, so that a sanitizer's handler (if the tests are
      // built with one) neither reports nor turns the signal into an exit.
      std::signal(SIGSEGV, SIG_DFL);
      std::raise(SIGSEGV);
    }
    else if (step == "abort")
      std::abort();
    else if (step == "hang")
    {
      for (;;)
        ::pause();
    }
    else if (step == "ignoreterm")
      std::signal(SIGTERM, SIG_IGN);
    else if (step == "closeout")
    {
      ::close(STDOUT_FILENO);
      ::close(STDERR_FILENO);
    }
    else if (step == "flood" || step == "errflood")
    {
      Flood(step == "flood" ? STDOUT_FILENO : STDERR_FILENO, std::atol(value));
      ++i;
    }
    else if (step == "echoargs")
    {
      for (++i; i < argc; ++i)
        WriteAll(STDOUT_FILENO, std::string(argv[i]) + "\n");
      return 0;
    }
    else if (step == "env")
    {
      const char* found = std::getenv(value);
      WriteAll(STDOUT_FILENO, std::string(found ? found : "<unset>") + "\n");
      ++i;
    }
    else if (step == "pid")
      WriteAll(STDOUT_FILENO, std::to_string(::getpid()) + "\n");
    else if (step == "pwd")
    {
      char folder[PATH_MAX];
      WriteAll(STDOUT_FILENO, std::string(::getcwd(folder, sizeof(folder)) ? folder : "?") + "\n");
    }
    else
      return 99;
  }
  return 0;
}
