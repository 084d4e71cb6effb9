// Preloaded into a converter by a test (LD_PRELOAD): holds it just before it
// renames its temporary into place while the FIFO that KX_RENAME_GATE names
// exists, until the test opens that FIFO and closes it again. The test so
// finds the converter's temporary in place for as long as it needs it,
// however the threads and processes are scheduled.
#include <cerrno>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) noexcept
{
  if (const char* gate = std::getenv("KX_RENAME_GATE"))
  {
    // Blocks until the test opens the FIFO; fails at once once it is gone.
    const int end = open(gate, O_RDONLY | O_CLOEXEC);
    if (end >= 0)
    {
      char byte;
      ssize_t count;
      while ((count = read(end, &byte, 1)) > 0 || (count < 0 && errno == EINTR))
      {
      }
      close(end);
    }
  }
  using cRename = int (*)(int, const char*, int, const char*, unsigned int);
  static const auto next = reinterpret_cast<cRename>(dlsym(RTLD_NEXT, "renameat2"));
  return next(fromFolder, from, toFolder, to, flags);
}
