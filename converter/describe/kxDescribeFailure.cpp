/*
 * Prepares one error line per kind of failure whenever the input changes, so that the terminate
 * handler only has to choose between two finished strings and print.
 */
#include "kxDescribeFailure.h"

#include <cstdio>
#include <exception>

#include <unistd.h>

#include "kxConverterProtocol.h"
#include "kxOutOfMemory.h"

namespace
{
const char* const kOutOfMemoryText = "not enough memory while describing";
const char* const kUnexpectedText = "an unexpected failure ended the run";

// An empty input leaves out the name and its colon.
std::string MakeLine(const std::string& input, const char* text)
{
  return "error: " + (input.empty() ? std::string() : input + ": ") + text + "\n";
}

// The terminate handler's lines, made before it runs.
std::string gMemoryLine = MakeLine("", kOutOfMemoryText);
std::string gUnexpectedLine = MakeLine("", kUnexpectedText);

[[noreturn]] void OnTerminate()
{
  const std::string* line = kxIsOutOfMemory(std::current_exception()) ? &gMemoryLine : &gUnexpectedLine;
  std::fputs(line->c_str(), stderr);
  std::fflush(stderr);
  // _exit skips destructors and exit handlers and flushes no streams, hence the fflush before it.
  _exit(kxConverterProtocol::kExitFailure);
}
} // namespace

void kxDescribeFailure::InstallTerminateHandler()
{
  std::set_terminate(OnTerminate);
}

void kxDescribeFailure::SetInput(const std::string& input)
{
  // Building these strings may itself throw; the describing modes call this inside their try
  // blocks.
  gMemoryLine = MakeLine(input, kOutOfMemoryText);
  gUnexpectedLine = MakeLine(input, kUnexpectedText);
}

int kxDescribeFailure::FailOutOfMemory(const std::string& input)
{
  // Allocates nothing: the memory has run out.
  std::fprintf(stderr, "error: %s: %s\n", input.c_str(), kOutOfMemoryText);
  return kxConverterProtocol::kExitFailure;
}
