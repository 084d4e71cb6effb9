#pragma once

#include <chrono>
#include <cstdio>
#include <string>

// Prints conversion mode's output lines (kxConverterProtocol), one flushed
// line each; progress only on change and at most ten lines a second.
// The last progress and "done" follow the output's rename, after which the
// conversion has succeeded: they are made with this and printed without an
// allocation, so that no memory that runs out then keeps them back.
class kxConversionReporter
{
public:
  explicit kxConversionReporter(std::FILE* out);

  // Prints when either share changed since the last line printed and the
  // last line is at least 100 ms old; `force` prints a change at once.
  void Progress(int read, int write, bool force = false);
  void Warning(const std::string& text);
  void Error(const std::string& text);
  // Nothing for "".
  void Output(const std::string& path);
  // "progress read=100 write=100"; needs no memory.
  void Complete();
  // Needs no memory.
  void Done();

private:
  void PrintLine(const std::string& line);

  std::FILE* mOut;
  const std::string mCompleteLine;
  const std::string mDoneLine;
  int mRead = -1;
  int mWrite = -1;
  std::chrono::steady_clock::time_point mLastPrint;
};
