#pragma once

#include <atomic>
#include <functional>
#include <memory>

// Runs work on one particular thread, the bridge's home thread (the GUI
// thread in the desktop program), for code on any thread. The work is a
// functor handed over by shared pointer, so the caller may drop its own
// pointer at once. With forwarding off the functor runs on the caller's
// thread instead.
//
// An implementation runs a functor handed over on the home thread at once,
// before returning; from another thread it queues it for the home thread
// (the synchronous form then blocks until it has run). Queued functors run one
// at a time in the order they were handed over, each released after it ran.
class kxThreadBridge
{
public:
  class cFunctor
  {
  public:
    virtual void Execute() = 0;
    virtual ~cFunctor();
  };
  using cFunctorPtr = std::shared_ptr<cFunctor>;

  kxThreadBridge();
  kxThreadBridge(const kxThreadBridge&) = delete;
  kxThreadBridge& operator=(const kxThreadBridge&) = delete;
  virtual ~kxThreadBridge();

  // Any thread may call these.
  void ExecuteAsync(const cFunctorPtr& functor);
  void ExecuteAsync(std::function<void()> function);
  // Never call it on a thread holding a lock that the home thread needs.
  void ExecuteSync(const cFunctorPtr& functor);
  void SetActive(bool active);

  // The bridge onto the GUI thread, installed there at start-up for the rest
  // of the process and not owned; a different one later is refused.
  static void SetInstance(kxThreadBridge* bridge);
  // Throws kxNotSupportedException when none is installed.
  static kxThreadBridge& GetInstance();

protected:
  virtual void RunFunctorAsync(const cFunctorPtr& functor) = 0;
  virtual void RunFunctorSync(const cFunctorPtr& functor) = 0;

private:
  std::atomic<bool> mActive{true};
};

using kxThreadBridgeFunctorPtr = kxThreadBridge::cFunctorPtr;
