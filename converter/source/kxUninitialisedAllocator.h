#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// An allocator whose resize leaves the new elements uninitialised, for
// buffers that are overwritten whole before they are read: zeroing them
// first would cost a pass over memory as long as the work that fills them.
template <typename T>
struct kxUninitialisedAllocator : std::allocator<T>
{
  template <typename U>
  struct rebind
  {
    using other = kxUninitialisedAllocator<U>;
  };
  template <typename U>
  void construct(U* place) noexcept
  {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... tArguments>
  void construct(U* place, tArguments&&... arguments)
  {
    ::new (static_cast<void*>(place)) U(std::forward<tArguments>(arguments)...);
  }
};
using kxUninitialisedBytes = std::vector<uint8_t, kxUninitialisedAllocator<uint8_t>>;
