#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Runs a batch of independent tasks on a few threads and the caller's, and
// returns when all of them are done: the writer cuts a slab into chunks and
// reduces it into the next level this way while its pages stream in.
class kxVxfTaskPool
{
public:
  // `threads` counts the caller: 1 starts no thread. Throws
  // std::runtime_error when a thread cannot be started.
  explicit kxVxfTaskPool(uint32_t threads);
  // Joins every thread.
  ~kxVxfTaskPool();

  kxVxfTaskPool(const kxVxfTaskPool&) = delete;
  kxVxfTaskPool& operator=(const kxVxfTaskPool&) = delete;

  // Calls task(i) once for each i below count, in any order and on any of
  // the threads, and waits for all of them. The first exception is
  // rethrown once every task has ended; tasks not yet started are skipped.
  void Run(std::size_t count, const std::function<void(std::size_t index)>& task);

private:
  // Ends and joins the threads.
  void Stop();
  void RunThread();
  // Takes and runs tasks of the current batch until none is left.
  void Drain(std::unique_lock<std::mutex>& lock);

  std::mutex mMutex;
  std::condition_variable mChanged;
  const std::function<void(std::size_t)>* mTask = nullptr;
  std::size_t mCount = 0;
  std::size_t mNext = 0;
  std::size_t mRunning = 0;
  bool mStopping = false;
  std::exception_ptr mError;
  std::vector<std::thread> mThreads;
};
