#pragma once

#include <map>
#include <string>

// Captures crashes of this process as report files. Init installs handlers
// for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT; on such a signal the
// handler writes one small text report "crash-<seconds>-<pid>.dmp" (signal,
// fault address, the texts given to Init, annotations) into the reports
// folder and then lets the signal take its default action, so the process
// still ends by that signal. Everything the handler needs is prepared
// beforehand; the handler itself makes async-signal-safe calls only.
//
// The reports folder is "Tarnhold/CrashReports/" in the user's data folder
// (kxGetUserDataFolder: "$XDG_DATA_HOME/", or "$HOME/.local/share/" when
// XDG_DATA_HOME is not an absolute path); it is fixed by Init (created with
// mode 0700) and worked out from the environment before Init.
//
// A stack overflow on the thread that called Init is caught too (that thread
// gets an alternate signal stack); on other threads it ends the process
// without a report. There is no out-of-process handler, so there is no
// handler pipe. All texts are UTF-8. Every operation may be called from any
// thread.
class kxCrashReporter
{
public:
  kxCrashReporter() = delete;

  // False when the reports folder cannot be made or the handlers cannot be
  // installed; the process then runs without crash capture.
  static bool Init(int argc, char** argv, const std::string& company, const std::string& product,
                   const std::string& version, const std::string& build);
  // Always "": crashes are handled inside the crashing process.
  static std::string GetHandlerPipe();
  // The reports folder, with a trailing "/".
  static std::string GetReportsDir();
  // Deletes one report by its full path; a missing file is no error.
  static void RemoveReport(const std::string& path);
  // Added to (or replacing equal keys of) the annotations written into
  // every later report.
  static void AddModuleAnnotations(const std::map<std::string, std::string>& annotations);
};
