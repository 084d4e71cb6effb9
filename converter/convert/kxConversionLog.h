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

  // Opens `path` for appending as the program's private files are opened:
  // no link followed, and only this user's regular file with no other name
  // (a hard link), which gets mode 0600; anything else at that name is
  // refused (EPERM). False with errno set when it cannot. Without an open
  // file, Write does nothing.
  bool Open(const std::string& path);
  // LEVEL is "INFO", "WARNING" or "ERROR".
  void Write(const char* level, const std::string& text);

private:
  int mFile = -1;
};
