#include "kxEventLogger.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "kxEnvProducts.h"
#include "kxEventLoggerImpl.h"
#include "kxFileTools.h"
#include "kxFileWriter.h"
#include "kxPrivateFile.h"
#include "kxSingleton.h"
#include "kxStringConvert.h"
#include "kxSysInfo.h"
#include "kxTimeInfo.h"
#include "kxUsageId.h"

namespace
{
const char* const kSingletonKey = "kxEventLogger";

using cLock = std::lock_guard<kxRecursiveMutex>;

// The start of this run, taken as the program loads (before it can write a
// usage file) on the coarse clock that stamps files, so that every file this
// run writes is stamped at this time or later.
const timespec gRunStart = [] {
  timespec now = {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}();

// Appends to the file, creating it when missing; a file that cannot be
// opened (in the shared temporary folder: a link or another user's entry
// under this run's name) loses the text.
void AppendToFile(const kxString& path, const kxString& text)
{
  kxFileWriter file(path, kxFileWriter::ModeAppendPrivate);
  if (file.Write(text.data(), text.size()))
    file.Commit();
}
} // namespace

kxEventLogger::kxEventLogger() = default;

kxEventLogger::~kxEventLogger() = default;

kxEventLogger* kxEventLogger::Instance()
{
  return kxGetSingleton<kxEventLogger>(
    kSingletonKey, [] { return new kxEventLogger(); });
}

void kxEventLogger::SetImpl(kxEventLoggerImpl* impl)
{
  kxEventLogger* logger = Instance();
  cLock lock(logger->mMutex);
  if (!logger->mImpl)
    logger->mImpl = impl;
}

void kxEventLogger::SetEnabled(bool enabled)
{
  kxEventLogger* logger = Instance();
  cLock lock(logger->mMutex);
  logger->mEnabled = enabled;
}

bool kxEventLogger::IsEnabled()
{
  kxEventLogger* logger = Instance();
  cLock lock(logger->mMutex);
  return logger->mEnabled;
}

void kxEventLogger::LogEvent(const kxString& name, int32_t type, const kxString& text)
{
  // Usage data never matters to the work of the caller.
  try
  {
    Instance()->WriteEvent(name, type, text);
  }
  catch (const std::exception&)
  {
  }
}

void kxEventLogger::CountEvent(const kxString& name)
{
  kxEventLogger* logger = Instance();
  cLock lock(logger->mMutex);
  ++logger->mCounters[name];
}

void kxEventLogger::WriteCountedEvents()
{
  kxEventLogger* logger = Instance();
  cLock lock(logger->mMutex);
  const std::map<kxString, uint64_t> counters = std::move(logger->mCounters);
  logger->mCounters.clear();
  for (const auto& [name, count] : counters)
    LogEvent(name, EventCounted, kxToString(count));
}

kxString kxEventLogger::MakeFileStem(const kxString& processName)
{
  return processName.substr(0, processName.find('.')) + "UsageData-0000" + "64";
}

kxString kxEventLogger::GetLogFileName()
{
  kxEventLogger* logger = Instance();
  cLock lock(logger->mMutex);
  if (logger->mLogFileName.empty())
  {
    const std::unique_ptr<kxSysInfo> info = kxCreateSysInfo();
    logger->mLogFileName =
      MakeFileStem(info->GetProcessName()) + "-" + kxToString(info->GetProcessId()) + ".log";
  }
  return logger->mLogFileName;
}

kxString kxEventLogger::GetLogDirectory()
{
  kxEventLogger* logger = Instance();
  cLock lock(logger->mMutex);
  if (logger->mLogFolder.empty())
  {
    if (logger->mImpl)
      logger->mLogFolder = logger->mImpl->GetLogPath();
    if (logger->mLogFolder.empty())
      logger->mLogFolder = kxCreateSysInfo()->GetTempPath();
  }
  return kxFileTools::AddTrailingSeparator(logger->mLogFolder);
}

void kxEventLogger::DeleteLogFile()
{
  try
  {
    // An earlier run's log is not this run's to delete.
    const kxString path = Instance()->GetLogFilePath();
    SetAsideEarlierRunFile(path);
    if (kxFileTools::Exists(path))
      kxFileTools::Remove(path);
  }
  catch (const std::exception&)
  {
  }
}

bool kxEventLogger::IsFromEarlierRun(const struct stat& info)
{
  return info.st_mtim.tv_sec < gRunStart.tv_sec ||
         (info.st_mtim.tv_sec == gRunStart.tv_sec && info.st_mtim.tv_nsec < gRunStart.tv_nsec);
}

void kxEventLogger::SetAsideEarlierRunFile(const kxString& path)
{
  // Under the logger's mutex: the log is never set aside between the check
  // and the write of an event, nor a file of this run by the upload pass.
  kxEventLogger* logger = Instance();
  cLock lock(logger->mMutex);
  const std::string native = kxFileTools::ToFilesystemPath(path);
  struct stat info = {};
  if (::lstat(native.c_str(), &info) != 0 || !kxPrivateFile::IsOwnRegularFile(info) ||
      !IsFromEarlierRun(info))
    return;
  const size_t slash = native.rfind('/');
  size_t dot = native.rfind('.');
  if (dot != std::string::npos && slash != std::string::npos && dot < slash)
    dot = std::string::npos;
  const std::string head = native.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : native.substr(dot);
  // The first free number: every run under this process id that no upload
  // followed has left one more file aside, and none of them may be lost.
  for (unsigned long long n = 1;; ++n)
  {
    const std::string aside = head + "-" + std::to_string(n) + extension;
    int moved = ::renameat2(AT_FDCWD, native.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
    // A file system that cannot rename without replacing can still link.
    if (moved != 0 && errno == EINVAL)
      moved = ::link(native.c_str(), aside.c_str()) == 0 ? ::unlink(native.c_str()) : -1;
    if (moved == 0 || errno != EEXIST)
      return;
  }
}

kxString kxEventLogger::GetUserId()
{
  return kxGetUsageId();
}

kxString kxEventLogger::GetApplicationName()
{
  kxEventLogger* logger = Instance();
  cLock lock(logger->mMutex);
  return logger->mImpl ? logger->mImpl->GetApplicationName() : kxString();
}

kxString kxEventLogger::GetSystemDescription()
{
  const std::unique_ptr<kxSysInfo> info = kxCreateSysInfo();
  return "cpu_numbers=" + kxToString(info->GetNumberOfProcessors()) + "\n" +
         "operating_system=" + info->GetOperatingSystemName() + " " + info->GetOperatingSystemVersion() +
         " " + info->GetOperatingSystemServicePack() + "\n" +
         "memory_in_mb=" + kxToString(info->GetTotalPhysicalMemory()) + "\n" +
         "graphics_board=" + info->GetGraphicsBoardVendor() + " " + info->GetGraphicsBoardName() + "\n";
}

kxString kxEventLogger::GetEventTypeName(int32_t type)
{
  switch (type)
  {
  case EventAction:
    return "QAction";
  case EventCommand:
  case EventCommandOther:
    return "kxCommand";
  case EventCounted:
    return "CountedEvent";
  case EventCustom:
  case EventCustomOther:
    return "CustomEvent";
  default:
    return "UnknownEventType";
  }
}

void kxEventLogger::WriteEvent(const kxString& name, int32_t type, const kxString& text)
{
  cLock lock(mMutex);
  if (!mEnabled || !mImpl)
    return;
  kxString userId;
  try
  {
    userId = GetUserId();
  }
  catch (const std::exception&)
  {
    return;
  }

  kxTimeInfo now;
  now.SetNow();
  const kxString line =
    now.ToText() + "\t" + GetEventTypeName(type) + "\t\"" + name + "\"\t\"" + text + "\"\n";
  const kxString path = GetLogFilePath();
  SetAsideEarlierRunFile(path);
  if (!kxFileTools::Exists(path))
    AppendToFile(path, "application=" + GetApplicationName() + "\n" + "user=" + userId + "\n" +
                         GetSystemDescription() + "\n");
  AppendToFile(path, line);
}

kxString kxEventLogger::GetLogFilePath()
{
  return kxFileTools::ToNativePath(GetLogDirectory() + GetLogFileName());
}
