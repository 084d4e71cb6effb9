/*
 * A mutex guards a task queue, a count of running tasks and a list of slots that have no worker.
 * AddTask queues a task, wakes a waiting worker and, while the idle list has a slot, starts a
 * worker there. Each worker loops between TakeTask and RunTask until TakeTask returns null, after
 * the idle time-out or a stop. WaitUntilIdle and the destructor sleep on a second condition that
 * is signalled when a task finishes or the queue is cleared.
 */
#include "kxThreadPool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "kxException.h"
#include "kxMutex.h"
#include "kxRunnable.h"
#include "kxThread.h"

namespace
{
// Runs the runnable and keeps what escapes in its error record.
void RunRecordingErrors(kxRunnable& runnable)
{
  try
  {
    runnable.Run();
  }
  catch (const kxException& exception)
  {
    runnable.SetError(exception.GetName(), exception.GetDescription());
  }
  catch (...)
  {
    runnable.SetError("...", "?");
  }
}
} // namespace

class kxThreadPool::cImpl
{
public:
  class cWorkerThread;

  cImpl(const std::vector<cWorkerSetup>& setups, std::chrono::milliseconds idleTimeout);

  // Caller holds the mutex.
  void StartWorker(uint64_t index, const cWorkerSetup& setup);
  // Needs the mutex. TakeTask moves a task from the queue to the running count in one critical
  // section, so a task in transit still counts as busy.
  bool IsBusy() const { return !mTasks.empty() || mRunning != 0; }
  std::shared_ptr<kxRunnable> TakeTask(uint64_t index);
  // The task has been counted as running.
  void RunTask(std::shared_ptr<kxRunnable> task);

  const std::chrono::milliseconds mIdleTimeout;
  std::vector<std::shared_ptr<kxThread>> mSlots;
  // Slots without a worker taking tasks. Ending workers append at the back and AddTask takes from
  // the front, so the slot idle longest is used first.
  std::deque<uint64_t> mIdleSlots;
  std::deque<std::shared_ptr<kxRunnable>> mTasks;
  kxMutex mMutex;
  std::condition_variable_any mWorkCondition;
  bool mStop = false;
  uint64_t mRunning = 0;
  std::condition_variable_any mIdleCondition;
};

class kxThreadPool::cImpl::cWorkerThread : public kxRunnable
{
public:
  cWorkerThread(cImpl& pool, uint64_t index, cWorkerSetup setup)
    : mPool(pool), mIndex(index), mSetup(std::move(setup))
  {
  }

  void Run() override
  {
    if (mSetup.mStartRunnable)
    {
      RunRecordingErrors(*mSetup.mStartRunnable);
      // Drops the worker's reference before the first task instead of holding it for the worker's
      // whole life.
      mSetup.mStartRunnable.reset();
    }
    while (std::shared_ptr<kxRunnable> task = mPool.TakeTask(mIndex))
      mPool.RunTask(std::move(task));
    if (mSetup.mFinishRunnable)
      RunRecordingErrors(*mSetup.mFinishRunnable);
  }

private:
  cImpl& mPool;
  const uint64_t mIndex;
  cWorkerSetup mSetup;
};

kxThreadPool::cImpl::cImpl(const std::vector<cWorkerSetup>& setups, std::chrono::milliseconds idleTimeout)
  : mIdleTimeout(idleTimeout), mSlots(setups.size())
{
  // Workers started in this loop may already run their start runnables, but they block in TakeTask
  // until every slot has been set up.
  std::lock_guard<kxMutex> lock(mMutex);
  for (uint64_t index = 0; index < setups.size(); ++index)
    if (setups[index].mStartRunnable || setups[index].mFinishRunnable)
      StartWorker(index, setups[index]);
    else
      mIdleSlots.push_back(index);
}

void kxThreadPool::cImpl::StartWorker(uint64_t index, const cWorkerSetup& setup)
{
  mSlots[index] = std::make_shared<kxThread>(std::make_shared<cWorkerThread>(*this, index, setup), true);
}

std::shared_ptr<kxRunnable> kxThreadPool::cImpl::TakeTask(uint64_t index)
{
  std::unique_lock<kxMutex> lock(mMutex);
  // A stop is tested before the queue. The destructor sets it only when nothing is queued or
  // running, so no task is left behind by this return.
  if (mStop)
    return nullptr;
  while (mTasks.empty())
  {
    std::cv_status status = mWorkCondition.wait_for(lock, mIdleTimeout);
    if (mStop)
      return nullptr;
    // A wake-up does not promise a task: another worker may have taken it, or the wake-up was
    // spurious. The loop then tests the queue again and waits a full time-out anew.
    if (status == std::cv_status::no_timeout)
      continue;
    if (!mTasks.empty())
      break;
    // Done under the same lock as the last look at the queue, so AddTask finds this worker either
    // still waiting or its slot in the idle list, never in between.
    mIdleSlots.push_back(index);
    return nullptr;
  }
  std::shared_ptr<kxRunnable> task = std::move(mTasks.front());
  mTasks.pop_front();
  ++mRunning;
  return task;
}

void kxThreadPool::cImpl::RunTask(std::shared_ptr<kxRunnable> task)
{
  RunRecordingErrors(*task);
  // Released before idleness is announced, so that a waiter sees it gone.
  task.reset();
  std::lock_guard<kxMutex> lock(mMutex);
  --mRunning;
  mIdleCondition.notify_all();
}

namespace
{
std::vector<kxThreadPool::cWorkerSetup> MakeSetups(
  const std::vector<std::shared_ptr<kxRunnable>>& startRunnables)
{
  std::vector<kxThreadPool::cWorkerSetup> setups;
  // A null entry still makes a slot, but its worker starts only with a task.
  for (const auto& start : startRunnables)
    setups.push_back({start, nullptr});
  return setups;
}
} // namespace

kxThreadPool::kxThreadPool(uint64_t numberOfThreads, std::chrono::milliseconds idleTimeout)
  : kxThreadPool(std::vector<cWorkerSetup>(numberOfThreads), idleTimeout)
{
}

kxThreadPool::kxThreadPool(const std::vector<cWorkerSetup>& setups, std::chrono::milliseconds idleTimeout)
  : mImpl(new cImpl(setups, idleTimeout), [](cImpl* impl) { delete impl; })
{
}

kxThreadPool::kxThreadPool(const std::vector<std::shared_ptr<kxRunnable>>& startRunnables,
                           std::chrono::milliseconds idleTimeout)
  : kxThreadPool(MakeSetups(startRunnables), idleTimeout)
{
}

kxThreadPool::~kxThreadPool()
{
  cImpl& impl = *mImpl;
  if (impl.mSlots.empty())
    return;
  {
    std::unique_lock<kxMutex> lock(impl.mMutex);
    // Idleness is tested and the stop flag set without giving up the mutex in between, so no task
    // can slip in.
    impl.mIdleCondition.wait(lock, [&] { return !impl.IsBusy(); });
    impl.mStop = true;
    impl.mWorkCondition.notify_all();
  }
  // Joined without the mutex, because a worker needs it in TakeTask to see the stop.
  for (auto& slot : impl.mSlots)
    if (slot)
      slot->Join();
}

void kxThreadPool::AddTask(const std::shared_ptr<kxRunnable>& task, bool atFront)
{
  cImpl& impl = *mImpl;
  // An empty task would read as the end of work to a worker.
  if (!task)
    return;
  if (impl.mSlots.empty())
  {
    {
      std::lock_guard<kxMutex> lock(impl.mMutex);
      // RunTask lowers the count at its end, so it must be raised here first.
      ++impl.mRunning;
    }
    impl.RunTask(task);
    return;
  }
  std::lock_guard<kxMutex> lock(impl.mMutex);
  if (atFront)
    impl.mTasks.push_front(task);
  else
    impl.mTasks.push_back(task);
  // Both steps happen even if a worker is waiting. With three slots and no time-outs, the first
  // three tasks each start a worker and the fourth only notifies.
  impl.mWorkCondition.notify_one();
  if (!impl.mIdleSlots.empty())
  {
    // The slot leaves the idle list only once its worker stands.
    impl.StartWorker(impl.mIdleSlots.front(), {});
    impl.mIdleSlots.pop_front();
  }
}

void kxThreadPool::ClearTasks()
{
  // Declared before the lock and so destroyed after it: the destructors of the discarded tasks run
  // without the mutex held.
  std::deque<std::shared_ptr<kxRunnable>> discarded;
  std::lock_guard<kxMutex> lock(mImpl->mMutex);
  discarded.swap(mImpl->mTasks);
  // With nothing running the pool is idle now: no finishing task would wake
  // a waiter.
  mImpl->mIdleCondition.notify_all();
}

void kxThreadPool::WaitUntilIdle()
{
  cImpl& impl = *mImpl;
  if (impl.mSlots.empty())
    return;
  std::unique_lock<kxMutex> lock(impl.mMutex);
  impl.mIdleCondition.wait(lock, [&] { return !impl.IsBusy(); });
}

void kxThreadPool::JoinAll()
{
  // Joining works on a copy, so workers can take the mutex meanwhile. Nothing here tells them to
  // stop: a worker taking tasks leaves only after an idle time-out, and workers started later are
  // not waited for.
  std::vector<std::shared_ptr<kxThread>> slots;
  {
    std::lock_guard<kxMutex> lock(mImpl->mMutex);
    slots = mImpl->mSlots;
  }
  for (auto& slot : slots)
    if (slot)
      slot->Join();
}

uint64_t kxThreadPool::GetNumberOfThreads() const
{
  return mImpl->mSlots.size();
}
