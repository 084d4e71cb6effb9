#pragma once

#include <cstdint>

// Reads up to `size` bytes at `offset` of the open file `descriptor` with
// pread, resuming after interruptions and short reads. Returns the bytes
// read, fewer only at the end of the file, or -1 on an error (errno says
// which).
int64_t kxReadFileAt(int descriptor, uint64_t offset, void* target, uint64_t size);
