#include "kxEventLogger.h"

#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "kxEnvProducts.h"
#include "kxEventLoggerImpl.h"
#include "kxFileTools.h"
#include "kxFileWriter.h"
#include "kxSingleton.h"
#include "kxStringConvert.h"
#include "kxSysInfo.h"
#include "kxTimeInfo.h"
#include "kxUsageId.h"

namespace
{
const char* const kSingletonKey = "kxEventLogger";

using cLock = std::lock_guard<kxRecursiveMutex>;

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
  return kxGetSingleton<kxEventLogger>(kSingletonKey, [] { return new kxEventLogger(); });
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
    logger->mLogFileName = MakeFileStem(info->GetProcessName()) + "-" +
                           kxToString(info->GetProcessId()) + ".log";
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
    const kxString path = Instance()->GetLogFilePath();
    if (kxFileTools::Exists(path))
      kxFileTools::Remove(path);
  }
  catch (const std::exception&)
  {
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
         "operating_system=" + info->GetOperatingSystemName() + " " +
         info->GetOperatingSystemVersion() + " " + info->GetOperatingSystemServicePack() + "\n" +
         "memory_in_mb=" + kxToString(info->GetTotalPhysicalMemory()) + "\n" +
         "graphics_board=" + info->GetGraphicsBoardVendor() + " " +
         info->GetGraphicsBoardName() + "\n";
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
  const kxString line = now.ToText() + "\t" + GetEventTypeName(type) + "\t\"" + name +
                        "\"\t\"" + text + "\"\n";
  const kxString path = GetLogFilePath();
  if (!kxFileTools::Exists(path))
    AppendToFile(path, "application=" + GetApplicationName() + "\n" + "user=" + userId + "\n" +
                           GetSystemDescription() + "\n");
  AppendToFile(path, line);
}

kxString kxEventLogger::GetLogFilePath()
{
  return kxFileTools::ToNativePath(GetLogDirectory() + GetLogFileName());
}
