/*
 * Shares out the indices of one batch between the calling thread and the workers. The batch state
 * is guarded by one mutex, which is released only while a task runs or a thread waits. One
 * condition variable serves both workers waiting for a batch and the caller waiting for its end.
 */
#include "kxVxfTaskPool.h"

#include <stdexcept>
#include <string>
#include <system_error>

kxVxfTaskPool::kxVxfTaskPool(uint32_t threads)
{
  // A constructor that throws runs no destructor, and destroying a joinable std::thread ends the
  // program.
  try {
    for (uint32_t i = 1; i < threads; ++i) {
      mThreads.emplace_back([this] { RunThread(); });
    }
  } catch (const std::system_error& error) {
    // The threads started end before the error passes on.
    Stop();
    throw std::runtime_error(std::string("cannot start a thread: ") + error.what());
  }
}

kxVxfTaskPool::~kxVxfTaskPool()
{
  Stop();
}

void kxVxfTaskPool::Stop()
{
  {
    // Under the lock, so that no worker misses the change between its check and its wait.
    std::lock_guard<std::mutex> lock(mMutex);
    mStopping = true;
  }
  mChanged.notify_all();
  for (std::thread& thread : mThreads) {
    thread.join();
  }
}

void kxVxfTaskPool::Run(std::size_t count, const std::function<void(std::size_t index)>& task)
{
  std::unique_lock<std::mutex> lock(mMutex);
  mTask = &task;
  mCount = count;
  mNext = 0;
  mError = nullptr;
  if (!mThreads.empty() && count > 1) {
    mChanged.notify_all();
  }
  Drain(lock);
  // Workers may still be using the caller's function, so it must outlive the last running task.
  mChanged.wait(lock, [this] { return mRunning == 0; });
  mTask = nullptr;
  if (mError != nullptr) {
    std::exception_ptr error = mError;
    mError = nullptr;
    std::rethrow_exception(error);
  }
}

void kxVxfTaskPool::RunThread()
{
  std::unique_lock<std::mutex> lock(mMutex);
  for (;;) {
    mChanged.wait(lock, [this] { return mStopping || (mTask != nullptr && mNext < mCount && mError == nullptr); });
    if (mStopping) {
      return;
    }
    Drain(lock);
  }
}

void kxVxfTaskPool::Drain(std::unique_lock<std::mutex>& lock)
{
  while (mNext < mCount && mError == nullptr) {
    // Claimed under the lock, so each index is handed out once.
    const std::size_t index = mNext++;
    const std::function<void(std::size_t)>& task = *mTask;
    ++mRunning;
    lock.unlock();
    std::exception_ptr error;
    try {
      task(index);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    --mRunning;
    if (error != nullptr && mError == nullptr) {
      mError = error;
    }
  }
  if (mRunning == 0) {
    // Wakes all, as a single wake-up could reach a worker instead of the caller.
    mChanged.notify_all();
  }
}
