// Preloaded into a converter by a test (LD_PRELOAD): once the converter has
// renamed its output into place, fails the allocation that
// KX_FAILED_ALLOCATION counts from there (from 1; "N+" fails that one and
// every one after it) with std::bad_alloc, and creates the file that
// KX_FAILED_ALLOCATION_MARK names when it does, so that the test knows the
// run came that far. Only operator new is failed: it is what the
// converter's own code allocates through.
#include <atomic>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
std::atomic<bool> gPlaced{false};
// Read at the rename: the allocation to fail, and whether the later ones fail too.
unsigned long gFailed = 0;
bool gEveryLater = false;
// Allocations since the rename, on its thread: the writer's have ended by then.
unsigned long gCount = 0;

bool FailsNow()
{
  if (!gPlaced.load(std::memory_order_acquire) || gFailed == 0)
    return false;
  ++gCount;
  if (gCount != gFailed && !(gEveryLater && gCount > gFailed))
    return false;
  if (gCount == gFailed)
  {
    if (const char* mark = std::getenv("KX_FAILED_ALLOCATION_MARK"))
    {
      const int file = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      if (file >= 0)
        close(file);
    }
  }
  return true;
}
} // namespace

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) noexcept
{
  using cRename = int (*)(int, const char*, int, const char*, unsigned int);
  static const auto next = reinterpret_cast<cRename>(dlsym(RTLD_NEXT, "renameat2"));
  const int result = next(fromFolder, from, toFolder, to, flags);
  if (result == 0)
  {
    if (const char* failed = std::getenv("KX_FAILED_ALLOCATION"))
    {
      char* end = nullptr;
      gFailed = std::strtoul(failed, &end, 10);
      gEveryLater = *end == '+';
    }
    gPlaced.store(true, std::memory_order_release);
  }
  return result;
}

void* operator new(std::size_t size)
{
  if (FailsNow())
    throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size))
    return memory;
  throw std::bad_alloc();
}
