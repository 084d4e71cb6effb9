#pragma once

#include <memory>

class kxRunnable;
class kxThreadImpl;

// Runs one runnable on a thread that the process-wide kxThreadFactory
// provides. One kxThread object is used by one thread at a time.
class kxThread
{
public:
  // With `start` true the runnable is started at once.
  kxThread(const std::shared_ptr<kxRunnable>& runnable, bool start);

  // Every call runs the runnable once more.
  void Start();
  // Waits until the runs started so far have returned.
  void Join();
  // 0 high, 1 normal, 2 low; best effort.
  void SetPriority(int priority);
  const std::shared_ptr<kxRunnable>& GetRunnable() const;

  // Runs the runnable on the calling thread, then its AfterRun when asked
  // and Run returned normally. Whatever escapes is stored in the runnable's
  // error record and never passed on. An empty pointer does nothing.
  static void RunCapturing(const std::shared_ptr<kxRunnable>& runnable, bool callAfterRun);

private:
  std::shared_ptr<kxThreadImpl> mImpl;
};
