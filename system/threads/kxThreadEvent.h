#pragma once

#include <memory>

// One-shot event: once set it stays set; there is no reset. Copies share one
// event, so a copy can be handed to the thread that sets it.
class kxThreadEvent
{
public:
  kxThreadEvent();

  // Wakes every waiter the first time; later calls change nothing.
  void Set();
  // Returns once the event is set, at once when it already is.
  void Wait() const;

private:
  class cImpl;
  std::shared_ptr<cImpl> mImpl;
};
