#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class kxRunnable;

// Runs tasks on a fixed number of worker slots. A slot's worker is a kxThread
// that takes tasks from the shared queue until it has waited the idle time-out
// without one; the slot then gets a new worker with the next task, so a pool
// without work holds no running thread. A failing task keeps its error in its
// own error record: a kxException's name and description, "..." and "?" for
// anything else.
class kxThreadPool
{
public:
  // Optional runnables of a slot's first worker: the start runnable runs
  // before it takes tasks, the finish runnable when it ends. A failure of
  // either is kept in its own error record like a task's.
  struct cWorkerSetup
  {
    std::shared_ptr<kxRunnable> mStartRunnable;
    std::shared_ptr<kxRunnable> mFinishRunnable;
  };

  // No worker starts before the first task. A pool without slots runs each
  // task inside AddTask.
  explicit kxThreadPool(uint64_t numberOfThreads,
                        std::chrono::milliseconds idleTimeout = std::chrono::milliseconds(30000));
  // One slot per setup; a slot with a runnable starts its worker at once.
  explicit kxThreadPool(const std::vector<cWorkerSetup>& setups,
                        std::chrono::milliseconds idleTimeout = std::chrono::milliseconds(30000));
  // One slot per start runnable, each started at once.
  explicit kxThreadPool(const std::vector<std::shared_ptr<kxRunnable>>& startRunnables,
                        std::chrono::milliseconds idleTimeout = std::chrono::milliseconds(30000));
  kxThreadPool(const kxThreadPool&) = delete;
  kxThreadPool& operator=(const kxThreadPool&) = delete;
  // Runs every queued task, then stops and joins the workers.
  ~kxThreadPool();

  // Queues the task at the back (or front) and makes sure a worker takes it.
  void AddTask(const std::shared_ptr<kxRunnable>& task, bool atFront);
  // Discards the queued tasks; running ones go on.
  void ClearTasks();
  // Returns once no task is queued or running.
  void WaitUntilIdle();
  void JoinAll();
  uint64_t GetNumberOfThreads() const;

  class cImpl;

private:
  std::unique_ptr<cImpl, void (*)(cImpl*)> mImpl;
};
