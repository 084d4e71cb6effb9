// Starts the crash reporter as the program does, then ends the way its first
// argument says: segv, overflow, bus, fpe, ill, abort, thread (a fault on a
// second thread) or none (a clean exit). A second argument "annotate" adds
// the shutdown annotation first.

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "kxCrashReporter.h"

namespace
{
void WriteThroughNull()
{
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

// Not a tail call, so the stack really grows until it overflows.
int Recurse(int depth)
{
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return (depth >= 0 ? Recurse(depth + 1) : 0) + frame[0];
}
} // namespace

int main(int argc, char** argv)
{
  kxCrashReporter::Init(argc, argv, "Tarnhold", "VoximaFileConverter", "10.2.0", "67164");
  if (argc > 2 && std::strcmp(argv[2], "annotate") == 0)
    kxCrashReporter::AddModuleAnnotations({{"application_exit", "~kxVoximaFileConverterApplicationQt"}});
  const char* mode = argc > 1 ? argv[1] : "none";
  if (std::strcmp(mode, "segv") == 0)
    WriteThroughNull();
  else if (std::strcmp(mode, "overflow") == 0)
    return Recurse(0);
  else if (std::strcmp(mode, "bus") == 0)
    std::raise(SIGBUS);
  else if (std::strcmp(mode, "fpe") == 0)
    std::raise(SIGFPE);
  else if (std::strcmp(mode, "ill") == 0)
    __builtin_trap();
  else if (std::strcmp(mode, "abort") == 0)
    std::abort();
  else if (std::strcmp(mode, "thread") == 0)
    std::thread(WriteThroughNull).join();
  return 0;
}
