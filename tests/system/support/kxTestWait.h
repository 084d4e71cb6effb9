#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Polls `condition` until it holds, for outcomes that another thread or
// process brings about. False when it does not hold within the bound, which
// is generous so that only a fault fails.
inline bool kxWaitUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds bound = std::chrono::seconds(30))
{
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!condition())
  {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
