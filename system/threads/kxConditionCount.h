#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// Monotonic counter that threads can wait on until it reaches a target.
// Copies share one counter.
class kxConditionCount
{
public:
  // Receives newly counted units while WaitFor waits. It runs with the
  // counter's mutex held and must not use the same counter.
  using cProgress = std::function<void(uint64_t)>;

  kxConditionCount();

  // Adds n and wakes every waiter.
  void Add(uint64_t n);
  void Increment();
  // Returns once the count has reached `target`. The progress callback, when
  // set, first gets what was already counted (capped at the target), then
  // every later increase as it is seen; the pieces may add up to more than
  // the target.
  void WaitFor(uint64_t target, const cProgress& progress) const;

private:
  class cImpl;
  std::shared_ptr<cImpl> mImpl;
};
