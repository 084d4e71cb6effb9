#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "kxString.h"
#include "kxStringTools.h"

class kxLogSink;

// The process-wide diagnostic logger. A message at or above the threshold
// becomes one line "time<TAB>process id<TAB>thread id<TAB>level<TAB>message\n"
// (time as YYYY-MM-DDTHH-MM-SS.mmm) and goes to every output switched on:
// standard output, a log file, the installed sinks and the captured lines of
// its level. Defaults: threshold LevelWarning, standard output only.
//
// Any thread may log. One mutex keeps whole lines apart on standard output and
// in the file. A second one guards the sinks and the captures, and is held
// while a sink is called, so that a removed sink is never called again; it
// is recursive, so a sink may log itself. The live list of GetCapturedLines
// is read by its caller without a lock.
//
// The logger is the lowest piece of the system library: the file tools log
// through it, so it opens its file without them.
class kxLogger
{
public:
  enum cLevel : int32_t
  {
    LevelTrace = 0,
    LevelDebug = 1,
    LevelInfo = 2,
    LevelWarning = 3,
    LevelError = 4,
    LevelNone = 5
  };
  // Bits of the output flags.
  enum cOutput : int32_t
  {
    OutputStandard = 1,
    OutputFile = 2
  };

  // The one logger, created on first use under the key "kxLogger".
  static kxLogger* Instance();

  static void Log(int32_t level, const kxString& message);
  static void LogTrace(const kxString& message);
  static void LogDebug(const kxString& message);
  static void LogInfo(const kxString& message);
  static void LogWarning(const kxString& message);
  static void LogError(const kxString& message);

  // "ERROR", "NONE", "WARNING", "DEBUG" or "TRACE" in any case, as the whole
  // text; anything else means LevelInfo.
  static void SetLevel(const kxString& name);
  // Taken as it is, unchecked.
  static void SetLevel(int32_t level);
  static void SetOutput(int32_t flags);
  // The log file; "" means "TarnholdApplications.log" in the working folder.
  static void SetFile(const kxString& path);
  // Throws kxException when a sink of that name is installed already.
  static void InstallSink(const kxString& name, kxLogSink* sink);
  // Once this returns the sink is not called again; a call in progress on
  // another thread has finished. An unknown name changes nothing.
  static void RemoveSink(const kxString& name);

  static void StartCapture(int32_t level);
  // The lines captured so far stay readable.
  static void StopCapture(int32_t level);
  static void StopCapture();
  // The live list of the level's captured lines (made empty when missing).
  static kxStringList& GetCapturedLines(int32_t level);
  static void ClearCapturedLines(int32_t level);
  static void ClearCapturedLines();

  // LevelNone down to LevelDebug.
  static std::vector<int32_t> GetLevels();
  // The text a line carries; "INFO" for any number that names no level.
  static kxString GetLevelName(int32_t level);
  static uint32_t GetProcessId();
  // The operating system's id of the calling thread.
  static uint32_t GetThreadId();

private:
  kxLogger();
  ~kxLogger();

  void Write(int32_t level, const kxString& message);
  void AppendToFile(const kxString& line);

  kxString mFile;
  // Whether mFile names no file (see SetFile); both under mMutex.
  bool mFileClimbsAboveRoot = false;
  std::atomic<int32_t> mLevel{LevelWarning};
  std::atomic<int32_t> mOutput{OutputStandard};
  std::map<kxString, kxLogSink*> mSinks;
  std::set<int32_t> mCapturedLevels;
  std::map<int32_t, kxStringList> mCapturedLines;
  std::mutex mMutex;
  std::recursive_mutex mSinkMutex;
};
