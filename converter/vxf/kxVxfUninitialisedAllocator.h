#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "kxUninitialisedAllocator.h"

// Asks the system to back [data, data + bytes) with huge pages where it can.
void kxAdviseVxfHugePages(void* data, std::size_t bytes);

// Chunk buffers, which a resize leaves uninitialised: they are overwritten
// whole, and zeroing megabytes per chunk would cost as much as compressing.
// With tHugePages, buffers of a huge page or more start on one and ask for
// huge pages: they are touched first by the threads that fill them, one
// fault per huge page instead of one per small page.
template <typename T, bool tHugePages = true>
struct kxVxfUninitialisedAllocator : kxUninitialisedAllocator<T>
{
  static constexpr std::size_t kHugePage = std::size_t(2) << 20;

  template <typename U>
  struct rebind
  {
    using other = kxVxfUninitialisedAllocator<U, tHugePages>;
  };
  T* allocate(std::size_t count)
  {
    const std::size_t bytes = count * sizeof(T);
    if (!tHugePages || bytes < kHugePage)
      return std::allocator<T>::allocate(count);
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* data = std::aligned_alloc(kHugePage, rounded);
    if (data == nullptr)
      throw std::bad_alloc();
    kxAdviseVxfHugePages(data, rounded);
    return static_cast<T*>(data);
  }
  void deallocate(T* data, std::size_t count)
  {
    if (!tHugePages || count * sizeof(T) < kHugePage)
      std::allocator<T>::deallocate(data, count);
    else
      std::free(data);
  }
};
using kxVxfBytes = std::vector<uint8_t, kxVxfUninitialisedAllocator<uint8_t>>;
// Encoded chunks, sized for the worst case and filled with about half of it:
// small pages keep only what the encoder wrote in memory.
using kxVxfEncodedBytes = std::vector<uint8_t, kxVxfUninitialisedAllocator<uint8_t, false>>;
