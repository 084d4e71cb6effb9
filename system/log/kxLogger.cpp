/*
 * Turns each message that passes the level threshold into one tab-separated line and sends it to
 * standard output, a file, the installed sinks and the capture lists. The static methods work on
 * the single instance, and the logging ones all end in Write. Two locks divide the state: mMutex
 * covers standard output and the file settings, while mSinkMutex covers sinks and captured lines.
 * The output flags govern only standard output and the file; sinks and captures get their lines
 * whatever the flags say.
 */
#include "kxLogger.h"

#include <fstream>
#include <functional>
#include <iostream>
#include <utility>

#include <unistd.h>

#include "kxException.h"
#include "kxLogSink.h"
#include "kxSingleton.h"
#include "kxStringConvert.h"
#include "kxTimeInfo.h"

namespace
{
const char* const kSingletonKey = "kxLogger";
// A relative name, so the file lands in the process's current working directory.
const char* const kDefaultFile = "TarnholdApplications.log";

// True for an absolute path whose ".." pieces climb above the root: such a
// path names no file (the system would read it as a file below the root).
bool ClimbsAboveRoot(const kxString& path)
{
  // A relative path depends on the working directory and is not judged here.
  if (path.empty() || path[0] != '/')
    return false;
  // Counts the folders below the root. "/a/../b" goes 1, 0, 1 and passes; "/a/../../b" goes 1, 0,
  // -1 and is reported.
  int64_t depth = 0;
  for (const kxString& piece : kxSplit(path, "/", false, false))
  {
    if (piece == "..")
    {
      if (--depth < 0)
        return true;
    }
    else if (!piece.empty() && piece != ".")
      ++depth;
  }
  return false;
}
} // namespace

kxLogger::kxLogger() = default;

kxLogger::~kxLogger() = default;

kxLogger* kxLogger::Instance()
{
  return kxGetSingleton<kxLogger>(
    kSingletonKey, [] { return new kxLogger(); });
}

void kxLogger::Log(int32_t level, const kxString& message)
{
  Instance()->Write(level, message);
}

void kxLogger::LogTrace(const kxString& message)
{
  Log(LevelTrace, message);
}

void kxLogger::LogDebug(const kxString& message)
{
  Log(LevelDebug, message);
}

void kxLogger::LogInfo(const kxString& message)
{
  Log(LevelInfo, message);
}

void kxLogger::LogWarning(const kxString& message)
{
  Log(LevelWarning, message);
}

void kxLogger::LogError(const kxString& message)
{
  Log(LevelError, message);
}

void kxLogger::SetLevel(const kxString& name)
{
  static const std::pair<const char*, int32_t> names[] = {
    {"ERROR", LevelError}, {"NONE", LevelNone},   {"WARNING", LevelWarning},
    {"DEBUG", LevelDebug}, {"TRACE", LevelTrace},
  };
  // Makes the names case-insensitive: "warning" finds "WARNING".
  const kxString upper = kxToUpper(name);
  for (const auto& [text, level] : names)
    if (upper == text)
    {
      SetLevel(level);
      return;
    }
  // Reached by "INFO", which the table leaves out, and by any unknown or empty name.
  SetLevel(LevelInfo);
}

void kxLogger::SetLevel(int32_t level)
{
  Instance()->mLevel = level;
}

void kxLogger::SetOutput(int32_t flags)
{
  Instance()->mOutput = flags;
}

void kxLogger::SetFile(const kxString& path)
{
  kxLogger* logger = Instance();
  // Checked once here rather than for every line written. An empty path
  // means the default file, which is relative.
  const bool climbsAboveRoot = ClimbsAboveRoot(path);
  // Path and flag change under one lock, so AppendToFile never pairs a new path with the old flag.
  std::lock_guard<std::mutex> lock(logger->mMutex);
  logger->mFile = path;
  logger->mFileClimbsAboveRoot = climbsAboveRoot;
}

void kxLogger::InstallSink(const kxString& name, kxLogSink* sink)
{
  kxLogger* logger = Instance();
  std::lock_guard<std::recursive_mutex> lock(logger->mSinkMutex);
  // emplace leaves an existing entry alone, so after the exception the first sink of that name is
  // still installed. A null sink takes up its name, and Write skips it.
  if (!logger->mSinks.emplace(name, sink).second)
    throw kxException("kxException",
                      "kxLogger::InstallSink: sink '" + name + "'' is already registered.");
}

void kxLogger::RemoveSink(const kxString& name)
{
  kxLogger* logger = Instance();
  std::lock_guard<std::recursive_mutex> lock(logger->mSinkMutex);
  logger->mSinks.erase(name);
}

void kxLogger::StartCapture(int32_t level)
{
  kxLogger* logger = Instance();
  std::lock_guard<std::recursive_mutex> lock(logger->mSinkMutex);
  // Capturing does not lower the threshold: a level that Write filters out yields no captured
  // lines.
  logger->mCapturedLevels.insert(level);
}

void kxLogger::StopCapture(int32_t level)
{
  kxLogger* logger = Instance();
  std::lock_guard<std::recursive_mutex> lock(logger->mSinkMutex);
  // Lines captured so far stay until ClearCapturedLines.
  logger->mCapturedLevels.erase(level);
}

void kxLogger::StopCapture()
{
  kxLogger* logger = Instance();
  std::lock_guard<std::recursive_mutex> lock(logger->mSinkMutex);
  logger->mCapturedLevels.clear();
}

kxStringList& kxLogger::GetCapturedLines(int32_t level)
{
  kxLogger* logger = Instance();
  std::lock_guard<std::recursive_mutex> lock(logger->mSinkMutex);
  // The lock covers only the lookup, and the caller gets the live list, which later Write calls
  // extend. A level with nothing captured gets an empty one.
  return logger->mCapturedLines[level];
}

void kxLogger::ClearCapturedLines(int32_t level)
{
  kxLogger* logger = Instance();
  std::lock_guard<std::recursive_mutex> lock(logger->mSinkMutex);
  logger->mCapturedLines[level].clear();
}

void kxLogger::ClearCapturedLines()
{
  kxLogger* logger = Instance();
  std::lock_guard<std::recursive_mutex> lock(logger->mSinkMutex);
  // Drops the lists themselves, so references from GetCapturedLines end here, whereas clearing a
  // single level only empties its list.
  logger->mCapturedLines.clear();
}

std::vector<int32_t> kxLogger::GetLevels()
{
  return {LevelNone, LevelError, LevelWarning, LevelInfo, LevelDebug};
}

kxString kxLogger::GetLevelName(int32_t level)
{
  switch (level)
  {
  case LevelTrace:
    return "TRACE";
  case LevelDebug:
    return "DEBUG";
  case LevelWarning:
    return "WARNING";
  case LevelError:
    return "ERROR";
  case LevelNone:
    return "NONE";
  // Any other number reads as INFO, in line with the fallback of SetLevel for names.
  default:
    return "INFO";
  }
}

uint32_t kxLogger::GetProcessId()
{
  return static_cast<uint32_t>(getpid());
}

uint32_t kxLogger::GetThreadId()
{
  // On Linux this is the kernel's thread id, which equals the process id in the main thread.
  return static_cast<uint32_t>(gettid());
}

void kxLogger::Write(int32_t level, const kxString& message)
{
  // Copied once, so both tests below use the same value even if SetLevel runs meanwhile.
  const int32_t threshold = mLevel;
  if (threshold == LevelNone || level < threshold)
    return;

  kxTimeInfo now;
  now.SetNow();
  const kxString time = now.ToFileNameText();
  const kxString processId = kxToString(GetProcessId());
  const kxString threadId = kxToString(GetThreadId());
  const kxString levelName = GetLevelName(level);
  kxString line;
  // The 5 stands for the four tabs and the line feed.
  line.reserve(time.size() + processId.size() + threadId.size() + levelName.size() + message.size() + 5);
  line.append(time).append(1, '\t');
  line.append(processId).append(1, '\t');
  line.append(threadId).append(1, '\t');
  line.append(levelName).append(1, '\t');
  line.append(message).append(1, '\n');

  const int32_t output = mOutput;
  if (output & OutputStandard)
  {
    // Keeps lines of different threads from mixing. The block must end before AppendToFile, which
    // locks the same non-recursive mutex and would otherwise block forever.
    std::lock_guard<std::mutex> lock(mMutex);
    std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cout.flush();
  }
  if (output & OutputFile)
    AppendToFile(line);

  // Held while the sinks run, so RemoveSink on another thread returns only after a Write in
  // progress has finished with the sink. Being recursive, it lets a sink call the logger again on
  // this thread.
  std::lock_guard<std::recursive_mutex> lock(mSinkMutex);
  for (const auto& [name, sink] : mSinks)
    if (sink)
      sink->Write(level, line);
  if (mCapturedLevels.count(level) != 0)
    mCapturedLines[level].push_back(line);
}

void kxLogger::AppendToFile(const kxString& line)
{
  std::lock_guard<std::mutex> lock(mMutex);
  // The line is lost, as for any file that cannot be opened.
  if (mFileClimbsAboveRoot)
    return;
  const kxString path = mFile.empty() ? kxString(kDefaultFile) : mFile;
  // Opened for each line and closed on return, so a new path from SetFile applies from the next
  // line. Append mode creates a missing file and keeps what an existing one holds.
  std::ofstream file(path, std::ios::binary | std::ios::app);
  if (file)
    file.write(line.data(), static_cast<std::streamsize>(line.size()));
}
