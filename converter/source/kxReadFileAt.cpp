/*
 * Repeats pread, which takes its offset as an argument and leaves the descriptor's file position
 * alone, so calls sharing a descriptor do not move each other's place.
 */
#include "kxReadFileAt.h"

#include <unistd.h>

#include <cerrno>

int64_t kxReadFileAt(int descriptor, uint64_t offset, void* target, uint64_t size)
{
  auto* bytes = static_cast<uint8_t*>(target);
  uint64_t done = 0;
  while (done < size)
  {
    ssize_t count = pread(descriptor, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0)
      return -1;
    if (count == 0)
      break;
    done += static_cast<uint64_t>(count);
  }
  return static_cast<int64_t>(done);
}
