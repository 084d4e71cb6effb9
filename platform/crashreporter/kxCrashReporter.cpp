#include "kxCrashReporter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kxUserFolders.h"

namespace
{
const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Texts the handler reads. A published text is never changed or freed, so a
// handler running on any thread can read it without a lock.
std::mutex gMutex;
std::vector<std::unique_ptr<const std::string>> gTexts;
std::map<std::string, std::string> gAnnotations;
std::atomic<const std::string*> gFolderText{nullptr};
std::atomic<const std::string*> gHeaderText{nullptr};
std::atomic<const std::string*> gAnnotationText{nullptr};

// Call with gMutex held.
void Publish(std::atomic<const std::string*>& slot, std::string text)
{
  gTexts.push_back(std::make_unique<const std::string>(std::move(text)));
  slot.store(gTexts.back().get());
}

std::string FolderFromEnvironment()
{
  return kxGetUserDataFolder() + kMakerFolderName + "/CrashReports/";
}

bool MakeFolders(const std::string& folder)
{
  for (std::size_t end = folder.find('/', 1); end != std::string::npos; end = folder.find('/', end + 1))
  {
    const std::string part = folder.substr(0, end);
    // A folder made here is 0700 whatever the umask; existing ones stay.
    if (::mkdir(part.c_str(), 0700) == 0)
      ::chmod(part.c_str(), 0700);
    else if (errno != EEXIST)
      return false;
  }
  struct stat info;
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Writes the digits of value into digits (at least 24 characters) and
// returns their count; usable inside a signal handler.
std::size_t FormatNumber(uint64_t value, unsigned base, char* digits)
{
  char reversed[24];
  std::size_t count = 0;
  do
  {
    reversed[count++] = "0123456789abcdef"[value % base];
    value /= base;
  } while (value > 0);
  for (std::size_t i = 0; i < count; ++i)
    digits[i] = reversed[count - 1 - i];
  return count;
}

// Writes straight to a descriptor; usable inside a signal handler.
class cSignalSafeWriter
{
public:
  explicit cSignalSafeWriter(int fd) : mFd(fd) {}

  cSignalSafeWriter& Text(const char* text, std::size_t size)
  {
    while (size > 0)
    {
      const ssize_t written = ::write(mFd, text, size);
      if (written < 0 && errno == EINTR)
        continue;
      if (written <= 0)
        return *this;
      text += written;
      size -= static_cast<std::size_t>(written);
    }
    return *this;
  }
  cSignalSafeWriter& Text(const char* text)
  {
    std::size_t size = 0;
    while (text[size])
      ++size;
    return Text(text, size);
  }
  cSignalSafeWriter& Text(const std::string* text)
  {
    return text ? Text(text->data(), text->size()) : *this;
  }
  cSignalSafeWriter& Number(uint64_t value, unsigned base = 10)
  {
    char digits[24];
    return Text(digits, FormatNumber(value, base, digits));
  }

private:
  int mFd;
};

const char* SignalName(int signal)
{
  switch (signal)
  {
  case SIGSEGV:
    return "SIGSEGV";
  case SIGBUS:
    return "SIGBUS";
  case SIGFPE:
    return "SIGFPE";
  case SIGILL:
    return "SIGILL";
  case SIGABRT:
    return "SIGABRT";
  default:
    return "?";
  }
}

// Async-signal-safe calls only from here on.
void WriteReport(int signal, const siginfo_t* info)
{
  const std::string* folder = gFolderText.load();
  if (!folder)
    return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const pid_t pid = ::getpid();

  // folder + "crash-" + two numbers + ".dmp"
  char path[4096];
  if (folder->size() + 64 > sizeof(path))
    return;
  std::size_t length = 0;
  auto append = [&](const char* text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
      path[length++] = text[i];
  };
  append(folder->data(), folder->size());
  append("crash-", 6);
  length += FormatNumber(static_cast<uint64_t>(now.tv_sec), 10, path + length);
  append("-", 1);
  length += FormatNumber(static_cast<uint64_t>(pid), 10, path + length);
  append(".dmp", 5);
  const int pathFd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (pathFd < 0)
    return;
  // The umask may have taken owner bits away; fchmod is async-signal-safe.
  ::fchmod(pathFd, 0600);

  cSignalSafeWriter writer(pathFd);
  writer.Text("signal=").Number(static_cast<uint64_t>(signal)).Text("\n");
  writer.Text("signal_name=").Text(SignalName(signal)).Text("\n");
  writer.Text("address=0x")
    .Number(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr), 16)
    .Text("\n");
  writer.Text("pid=").Number(static_cast<uint64_t>(pid)).Text("\n");
  writer.Text("time=").Number(static_cast<uint64_t>(now.tv_sec)).Text("\n");
  writer.Text(gHeaderText.load());
  writer.Text(gAnnotationText.load());
  ::fsync(pathFd);
  ::close(pathFd);
}

void HandleFatalSignal(int signal, siginfo_t* info, void*)
{
  const int savedErrno = errno;
  // From now on every fatal signal takes its default action: a second crash,
  // here or on another thread, ends the process instead of looping.
  struct sigaction fallback
  {
  };
  fallback.sa_handler = SIG_DFL;
  for (int fatal : kFatalSignals)
    ::sigaction(fatal, &fallback, nullptr);
  WriteReport(signal, info);
  errno = savedErrno;
  // Blocked while the handler runs, the signal is delivered on return and
  // ends the process with the default action (a fault would also recur).
  ::raise(signal);
}

// The calling thread gets a signal stack of its own, so that a stack
// overflow can still be reported.
bool InstallSignalStack()
{
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
    return true;
  static std::vector<char> memory;
  memory.resize(std::max<std::size_t>(64 * 1024, static_cast<std::size_t>(SIGSTKSZ)));
  stack_t stack{};
  stack.ss_sp = memory.data();
  stack.ss_size = memory.size();
  return ::sigaltstack(&stack, nullptr) == 0;
}
} // namespace

bool kxCrashReporter::Init(int argc, char** argv, const std::string& company, const std::string& product,
                           const std::string& version, const std::string& build)
{
  std::lock_guard<std::mutex> lock(gMutex);
  const std::string folder = FolderFromEnvironment();
  if (!MakeFolders(folder))
    return false;
  const std::string program = argc > 0 && argv && argv[0] ? argv[0] : "";
  Publish(gFolderText, folder);
  Publish(gHeaderText, "company=" + company + "\nproduct=" + product + "\nversion=" + version +
                         "\nbuild=" + build + "\nprogram=" + program + "\n");

  bool installed = InstallSignalStack();
  struct sigaction action
  {
  };
  action.sa_sigaction = HandleFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int fatal : kFatalSignals)
    installed = ::sigaction(fatal, &action, nullptr) == 0 && installed;
  return installed;
}

std::string kxCrashReporter::GetHandlerPipe()
{
  return std::string();
}

std::string kxCrashReporter::GetReportsDir()
{
  std::lock_guard<std::mutex> lock(gMutex);
  const std::string* folder = gFolderText.load();
  return folder ? *folder : FolderFromEnvironment();
}

void kxCrashReporter::RemoveReport(const std::string& path)
{
  ::unlink(path.c_str());
}

void kxCrashReporter::AddModuleAnnotations(const std::map<std::string, std::string>& annotations)
{
  std::lock_guard<std::mutex> lock(gMutex);
  for (const auto& [key, value] : annotations)
    gAnnotations[key] = value;
  std::string text;
  for (const auto& [key, value] : gAnnotations)
    text += "annotation." + key + "=" + value + "\n";
  Publish(gAnnotationText, text);
}
