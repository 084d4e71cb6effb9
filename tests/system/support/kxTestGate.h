#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// One-shot gate for threaded tests. Waits are bounded, generously, so that a
// fault fails the test instead of hanging a worker for good.
class kxTestGate
{
public:
  void Open()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mOpen = true;
    mCondition.notify_all();
  }

  // True when the gate opened within the bound.
  bool Wait(std::chrono::milliseconds bound = std::chrono::seconds(30))
  {
    std::unique_lock<std::mutex> lock(mMutex);
    return mCondition.wait_for(lock, bound, [this] { return mOpen; });
  }

  bool IsOpen()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mOpen;
  }

private:
  std::mutex mMutex;
  std::condition_variable mCondition;
  bool mOpen = false;
};
