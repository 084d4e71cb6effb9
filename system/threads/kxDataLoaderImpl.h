#pragma once

#include <functional>
#include <memory>

// Runs a loader function exactly once: in the background when StartAsync
// comes first, else on the first thread that calls LoadOrWait. Every later
// LoadOrWait waits for that one run. Copies share the run.
//
// When the function throws, the run still counts as finished: every waiter,
// and every later LoadOrWait, gets the same error. The background thread lets
// nothing escape.
class kxDataLoaderImpl
{
public:
  explicit kxDataLoaderImpl(std::function<void()> loader);

  // Claims the run and starts it on a new detached thread; does nothing when
  // the run was claimed before. Throws std::system_error when no thread can
  // be started; waiters then get that error.
  void StartAsync();
  // Claims the run and performs it here, or waits until the run claimed
  // before has finished. Rethrows the run's error (an empty function gives
  // std::bad_function_call).
  void LoadOrWait();

private:
  class cImpl;
  std::shared_ptr<cImpl> mImpl;
};
