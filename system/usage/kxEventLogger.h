#pragma once

#include <cstdint>
#include <map>

#include <sys/stat.h>

#include "kxRecursiveMutex.h"
#include "kxString.h"

class kxEventLoggerImpl;

// The usage-event log: one file per run in the usage-data folder, a header
// describing the application, the anonymous user and the machine, then one
// line per event:
//   local time<TAB>type text<TAB>"name"<TAB>"text"
// Events are written only while logging is enabled (the user's consent) and
// a hook is installed. Logging is best effort: no error of it reaches the
// caller, and an event that cannot be written is dropped.
//
// Any thread may log. One recursive mutex covers every operation, and a
// whole event with both of its file writes, so lines never interleave and
// the header is written once.
class kxEventLogger
{
public:
  // The kinds of event; each line names its kind's text (GetEventTypeName),
  // which two pairs of kinds share.
  enum cEventType : int32_t
  {
    EventAction = 1,
    EventCommand = 2,
    EventCounted = 3,
    EventCustom = 4,
    EventCustomOther = 5,
    EventCommandOther = 6
  };

  // The one logger, created on first use under the key "kxEventLogger".
  static kxEventLogger* Instance();

  // Keeps the first hook for the rest of the run. Not owned.
  static void SetImpl(kxEventLoggerImpl* impl);
  static void SetEnabled(bool enabled);
  // Whether the user agreed to usage data being recorded.
  static bool IsEnabled();

  static void LogEvent(const kxString& name, int32_t type, const kxString& text);
  // Counts events to write later as one line each (WriteCountedEvents).
  static void CountEvent(const kxString& name);
  // One EventCounted line per counted name, in name order, with the count as
  // its text; then forgets the counts.
  static void WriteCountedEvents();

  // The process name up to its first ".", then "UsageData-000064".
  static kxString MakeFileStem(const kxString& processName);
  // The stem of this process, "-", its id and ".log"; fixed for the run.
  static kxString GetLogFileName();
  // The hook's folder, else the temporary folder, with a trailing "/"; fixed
  // for the run once found.
  static kxString GetLogDirectory();
  // Removes this run's log; the next event starts a new one with a header.
  static void DeleteLogFile();

  // Where every run gets the same process id (a process-id namespace), a
  // file under this run's name may be an earlier run's. Tells them apart: a
  // file last changed before this process started is not this run's.
  static bool IsFromEarlierRun(const struct stat& info);
  // Moves an earlier run's file of this user under one of this run's usage
  // file names aside, to the first free name "<name less extension>-<n>.<extension>"
  // (n from 1, as many as earlier runs left), so that this run neither
  // appends to it nor replaces it and the upload pass takes it. Anything
  // else under that name stays.
  static void SetAsideEarlierRunFile(const kxString& path);

  // The anonymous usage ID; throws as kxGetUsageId.
  static kxString GetUserId();
  // The hook's text, "" without a hook.
  static kxString GetApplicationName();
  // The header's four machine lines, each ending in a line feed.
  static kxString GetSystemDescription();
  // "QAction", "kxCommand", "CountedEvent", "CustomEvent" or
  // "UnknownEventType".
  static kxString GetEventTypeName(int32_t type);

private:
  kxEventLogger();
  ~kxEventLogger();

  // Throws on errors of the file system or the environment.
  void WriteEvent(const kxString& name, int32_t type, const kxString& text);
  kxString GetLogFilePath();

  kxString mLogFileName;
  kxString mLogFolder;
  std::map<kxString, uint64_t> mCounters;
  bool mEnabled = false;
  kxEventLoggerImpl* mImpl = nullptr;
  kxRecursiveMutex mMutex;
};
