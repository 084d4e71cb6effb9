#pragma once

#include <string>

// Conversion mode's log file: lines appended as
// "2024-06-18T10:15:02+0200 VoximaConvert[12345] LEVEL text", each with one
// write so that converters sharing the file never interleave inside a line.
class kxConversionLog
{
public:
  kxConversionLog() = default;
  ~kxConversionLog();
  kxConversionLog(const kxConversionLog&) = delete;
  kxConversionLog& operator=(const kxConversionLog&) = delete;

  // Opens `path` for appending as the program's private files are opened
  // (kxOpenPrivateFileForAppending): no link followed, and only this user's
  // regular file with no other name (a hard link), which gets mode 0600;
  // anything else at that name is refused (EPERM). False with errno set
  // when it cannot. Without an open file, Write does nothing.
  bool Open(const std::string& path);
  // From here on each line names the folder `handed`, a path that opens it
  // and that the user does not know it by (the program's descriptor,
  // "/proc/PID/fd/N"), as the user knows it: `named` while that leads
  // there, else where the folder is at the line
  // (kxOutputPathParts::GetFolderName).
  void NameFolder(const std::string& handed, const std::string& named);
  // LEVEL is "INFO", "WARNING" or "ERROR".
  void Write(const char* level, const std::string& text);
  // The line of a conversion that `signal` stops ("ERROR stopped by signal
  // 15"), written to the log file open last, if any. Async-signal-safe:
  // the signal handler calls it before the process ends. The time stamp
  // keeps the UTC offset in force when the log was opened.
  static void WriteStopped(int signal);

private:
  int mFile = -1;
  std::string mHandedFolder;
  std::string mNamedFolder;
};
