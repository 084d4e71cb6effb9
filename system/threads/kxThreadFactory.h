#pragma once

#include <chrono>
#include <memory>

class kxRunnable;
class kxThreadImpl;

// Decides how a kxThread is carried out. By default every thread is a
// persistent thread: its runnable becomes a task of a worker that owns a
// long-lived operating-system thread. A started persistent thread leases a
// worker slot for its whole life; afterwards the slot, with its worker, serves
// the next persistent thread. A worker's operating-system thread ends after
// the idle time-out without a task and is started again on demand. At process
// exit everybody still waiting for a worker is released, so that exit-time
// clean-up cannot block on workers that no longer run.
//
// The process-wide factory (Instance) is never destroyed. A factory of one's
// own must outlive every thread it made; destroying it waits for the tasks
// still posted to its workers.
class kxThreadFactory
{
public:
  static kxThreadFactory& Instance();

  explicit kxThreadFactory(std::chrono::milliseconds idleTimeout = std::chrono::milliseconds(30000));
  kxThreadFactory(const kxThreadFactory&) = delete;
  kxThreadFactory& operator=(const kxThreadFactory&) = delete;
  ~kxThreadFactory();

  // A persistent thread, or with persistent threads off a temporary one (an
  // operating-system thread per start, joined when the thread goes). With
  // `start` true it is started at once.
  std::shared_ptr<kxThreadImpl> CreateThread(const std::shared_ptr<kxRunnable>& runnable, bool start);
  // Affects threads created afterwards; on at construction.
  void SetUsePersistentThreads(bool use);

  class cImpl;

private:
  std::unique_ptr<cImpl, void (*)(cImpl*)> mImpl;
};
