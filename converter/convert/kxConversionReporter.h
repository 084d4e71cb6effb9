#pragma once

#include <chrono>
#include <cstdio>
#include <string>

// Conversion mode's standard-output protocol, one flushed line each:
// "progress read=R write=W" (on change, at most ten a second), "warning
// TEXT", "error TEXT" and "done".
class kxConversionReporter
{
public:
  explicit kxConversionReporter(std::FILE* out);

  // Prints when either share changed since the last line printed and the
  // last line is at least 100 ms old; `force` prints a change at once.
  void Progress(int read, int write, bool force = false);
  void Warning(const std::string& text);
  void Error(const std::string& text);
  void Done();

  // One line of valid UTF-8 of at most 1000 bytes: CR, LF, TAB and other
  // control bytes become blanks, bytes that are not UTF-8 become "?".
  static std::string Sanitize(const std::string& text);

private:
  void PrintLine(const std::string& line);

  std::FILE* mOut;
  int mRead = -1;
  int mWrite = -1;
  std::chrono::steady_clock::time_point mLastPrint;
};
