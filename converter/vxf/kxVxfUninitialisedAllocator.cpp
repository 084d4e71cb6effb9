#include "kxVxfUninitialisedAllocator.h"

#include <sys/mman.h>

void kxAdviseVxfHugePages(void* data, std::size_t bytes)
{
  // Advice only: without huge pages the buffer is as good.
  madvise(data, bytes, MADV_HUGEPAGE);
}
