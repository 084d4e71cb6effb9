#pragma once

#include <functional>
#include <memory>

#include "kxString.h"

class kxProgressDisplay;
class kxThreadBridge;

// Runs short background jobs where only the newest request matters. Posting
// a job cancels every job posted before it to the same update thread: queued
// ones are dropped unrun, the running one is interrupted at its next
// cancellable progress refresh, and neither reports anything afterwards. The
// work runs on the update thread's one worker; progress, success and failure
// are delivered through the bridge (on the GUI thread in the program), each
// only while the job has not been cancelled.
//
// Post and Cancel may be called from any thread. The last handle must not be
// released on the worker: its destruction waits for the running work.
class kxUpdateThread
{
public:
  // Makes the given display the calling thread's current one and returns the
  // function that restores the previous one.
  using cInstaller = std::function<std::function<void()>(kxProgressDisplay*)>;
  using cWork = std::function<void()>;
  using cFinished = std::function<void()>;
  // A fraction from 0 to 1 in steps of 1/1000.
  using cProgress = std::function<void(float)>;
  // The error's name and description.
  using cFailed = std::function<void(const kxString&, const kxString&)>;

  kxUpdateThread(std::shared_ptr<kxThreadBridge> bridge, cInstaller installer);

  // Returns at once. Any handler may be empty; a successful job delivers
  // progress 1.0 before its finished handler.
  void Post(cWork work, cFinished finished, cProgress progress, cFailed failed);
  // Cancels every job; with `wait` returns only once none is alive.
  void Cancel(bool wait);

  // The standard installer, over kxProgress's current display.
  static std::function<void()> InstallProgressDisplay(kxProgressDisplay* display);

  class cImpl;

private:
  std::shared_ptr<cImpl> mImpl;
};
