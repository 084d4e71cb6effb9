/*
 * Turns the conversion's events into protocol lines on one stream, flushing each so that a reader
 * at the other end of a pipe sees it at once. Progress alone is filtered, against the last pair it
 * printed.
 */
#include "kxConversionReporter.h"

#include "kxConverterProtocol.h"

namespace
{
const std::chrono::milliseconds kMinInterval(100);
} // namespace

kxConversionReporter::kxConversionReporter(std::FILE* out)
  : mOut(out), mCompleteLine(kxConverterProtocol::FormatProgressLine(100, 100)),
    mDoneLine(kxConverterProtocol::FormatDoneLine())
{
}

void kxConversionReporter::Progress(int read, int write, bool force)
{
  if (read == mRead && write == mWrite)
    return;
  const auto now = std::chrono::steady_clock::now();
  // The initial -1 lets the first progress through whatever the clock says. A change held back
  // here is not remembered, so a later call with the same shares can still print it.
  if (!force && mRead >= 0 && now - mLastPrint < kMinInterval)
    return;
  mRead = read;
  mWrite = write;
  mLastPrint = now;
  PrintLine(kxConverterProtocol::FormatProgressLine(read, write));
}

void kxConversionReporter::Warning(const std::string& text)
{
  PrintLine(kxConverterProtocol::FormatWarningLine(text));
}

void kxConversionReporter::Error(const std::string& text)
{
  PrintLine(kxConverterProtocol::FormatErrorLine(text));
}

void kxConversionReporter::Output(const std::string& path)
{
  if (!path.empty())
    PrintLine(kxConverterProtocol::FormatOutputLine(path));
}

void kxConversionReporter::Complete()
{
  PrintLine(mCompleteLine);
}

void kxConversionReporter::Done()
{
  PrintLine(mDoneLine);
}

void kxConversionReporter::PrintLine(const std::string& line)
{
  std::fputs(line.c_str(), mOut);
  std::fputc('\n', mOut);
  std::fflush(mOut);
}
