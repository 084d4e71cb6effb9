#pragma once

#include <deque>
#include <mutex>
#include <thread>

#include "kxThreadBridge.h"

// A bridge whose home thread is the thread that made it. Functors handed
// over from other threads wait in a queue until the home thread drains it.
class kxTestBridge : public kxThreadBridge
{
public:
  // Runs the functors queued so far, in order; returns how many ran.
  size_t Drain()
  {
    std::deque<kxThreadBridgeFunctorPtr> queued;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      queued.swap(mQueue);
    }
    for (const auto& functor : queued)
      functor->Execute();
    return queued.size();
  }

protected:
  void RunFunctorAsync(const kxThreadBridgeFunctorPtr& functor) override
  {
    if (std::this_thread::get_id() == mHome)
      functor->Execute();
    else
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mQueue.push_back(functor);
    }
  }

  void RunFunctorSync(const kxThreadBridgeFunctorPtr& functor) override { functor->Execute(); }

private:
  const std::thread::id mHome = std::this_thread::get_id();
  std::mutex mMutex;
  std::deque<kxThreadBridgeFunctorPtr> mQueue;
};
