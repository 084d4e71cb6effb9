/*
 * Runs one background job at a time and lets a newer job replace the older ones. Post wraps the
 * handlers in a processor and queues it on a pool with a single slot; the processor runs the work
 * there and sends progress, success or failure through the bridge. Each job has a cancel flag
 * shared by its display, its processor and its pending deliveries, so setting it silences all of
 * them. A counter of live processors lets Cancel wait until none is left.
 */
#include "kxUpdateThread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "kxFunctionalRunnable.h"
#include "kxMutex.h"
#include "kxProgress.h"
#include "kxProgressDisplay.h"
#include "kxThread.h"
#include "kxThreadBridge.h"
#include "kxThreadPool.h"

namespace
{
using cCancelFlag = std::shared_ptr<std::atomic<bool>>;

// The handlers of one job.
struct cData
{
  kxUpdateThread::cWork mWork;
  kxUpdateThread::cFinished mFinished;
  kxUpdateThread::cProgress mProgress;
  kxUpdateThread::cFailed mFailed;
};

// Counts the live processors so that a cancel can wait for none. Shared with
// the processors, so it outlives the update thread while jobs still live.
class cCounterCondition
{
public:
  void Acquire() { ++mCounter; }

  void Release()
  {
    if (--mCounter == 0)
    {
      // The counter changes outside the mutex. Taking it before notifying means a waiter that read
      // a nonzero count is already asleep and gets the signal; without it the wake-up could fall
      // between its test and its sleep.
      std::lock_guard<std::mutex> lock(mMutex);
      mZero.notify_all();
    }
  }

  void WaitForZero()
  {
    std::unique_lock<std::mutex> lock(mMutex);
    mZero.wait(lock, [this] { return mCounter.load() <= 0; });
  }

private:
  std::mutex mMutex;
  std::condition_variable mZero;
  std::atomic<int32_t> mCounter{0};
};

// The job's progress display on the worker: forwards refreshes unless
// cancelled, and turns a cancel into an interruption at the next idle refresh.
class cProgressDisplayForExternalThread : public kxProgressDisplay
{
public:
  cProgressDisplayForExternalThread(cCancelFlag cancelled, std::function<void(float)> progress)
    : kxProgressDisplay(0, 1000), mCancelled(std::move(cancelled)), mProgressFunction(std::move(progress))
  {
  }

protected:
  void OnUpdate() override
  {
    if (*mCancelled)
      return;
    // With a minimum of 0 and a maximum of 1000, a value of 250 is passed on as 0.25.
    mProgressFunction(static_cast<float>(GetValue() - GetMin()) /
                      static_cast<float>(GetMax() - GetMin()));
  }

  void OnIdle() override
  {
    if (*mCancelled)
      Cancel();
  }

private:
  cCancelFlag mCancelled;
  std::function<void(float)> mProgressFunction;
};

// One posted job: owns everything it needs, so it does not depend on the
// update thread that made it.
class cProcessor : public kxRunnable
{
public:
  cProcessor(std::shared_ptr<cData> data, cCancelFlag cancelled, std::shared_ptr<kxThreadBridge> bridge,
             std::shared_ptr<kxUpdateThread::cInstaller> installer,
             std::shared_ptr<cCounterCondition> counter)
    : mData(std::move(data)), mCancelled(std::move(cancelled)), mBridge(std::move(bridge)),
      mInstaller(std::move(installer)), mCounterCondition(std::move(counter))
  {
    // Counted from construction to destruction, so a job still in the queue counts as well, and
    // one discarded unrun is still released.
    mCounterCondition->Acquire();
  }

  ~cProcessor() override { mCounterCondition->Release(); }

  void Run() override
  {
    auto display = std::make_shared<cProgressDisplayForExternalThread>(
      mCancelled, [this](float fraction) { PostProgress(fraction); });
    // The installer runs on the worker and may return an empty function when there is nothing to
    // undo.
    const std::function<void()> uninstall = (*mInstaller)(display.get());
    // Undoes the installation on every way out of Run. Being declared last of the three, it is
    // destroyed before the function it refers to and before the display, so the display still
    // exists while it is being uninstalled.
    struct cUninstall
    {
      const std::function<void()>& mFunction;
      ~cUninstall()
      {
        if (mFunction)
          mFunction();
      }
    } uninstallAtEnd{uninstall};

    auto runnable = std::make_shared<kxFunctionalRunnable>([data = mData] { data->mWork(); });
    kxThread::RunCapturing(runnable, true);
    // A cancelled job reports neither success nor failure, even if its work ran to the end.
    if (*mCancelled)
      return;
    if (runnable->HasError())
      PostFailure(runnable->GetErrorName(), runnable->GetErrorDescription());
    else
      PostSuccess();
  }

private:
  void Deliver(std::function<void(cData&)> call)
  {
    // The call holds the handlers and the flag itself, not the processor, which may be gone by
    // then. The flag is tested when the bridge runs the call, so a cancel also stops deliveries
    // already posted.
    mBridge->ExecuteAsync([data = mData, cancelled = mCancelled, call = std::move(call)] {
      if (!*cancelled)
        call(*data);
    });
  }

  void PostFailure(const kxString& name, const kxString& description)
  {
    if (mData->mFailed)
      Deliver([name, description](cData& data) { data.mFailed(name, description); });
  }

  void PostSuccess()
  {
    // Both handlers go into one delivery, which puts the final progress of 1.0 directly before the
    // finish.
    if (mData->mProgress || mData->mFinished)
      Deliver([](cData& data) {
        if (data.mProgress)
          data.mProgress(1.0f);
        if (data.mFinished)
          data.mFinished();
      });
  }

  void PostProgress(float fraction)
  {
    if (mData->mProgress)
      Deliver([fraction](cData& data) { data.mProgress(fraction); });
  }

  std::shared_ptr<cData> mData;
  cCancelFlag mCancelled;
  std::shared_ptr<kxThreadBridge> mBridge;
  std::shared_ptr<kxUpdateThread::cInstaller> mInstaller;
  std::shared_ptr<cCounterCondition> mCounterCondition;
};
} // namespace

class kxUpdateThread::cImpl
{
public:
  cImpl(std::shared_ptr<kxThreadBridge> bridge, cInstaller installer)
    : mBridge(std::move(bridge)), mInstaller(std::make_shared<cInstaller>(std::move(installer)))
  {
  }

  ~cImpl()
  {
    {
      // Cancelling comes first because the pool's destructor runs whatever is still queued;
      // clearing the queue leaves only the running job to wait for.
      std::lock_guard<kxMutex> lock(mMutex);
      CancelAllLocked();
    }
    mCounterCondition.reset();
    // Waits until the running work has returned.
    mPool.reset();
  }

  // Cancelling the older jobs and handing over the new one form one critical
  // section, so that of two posts racing on different threads only the
  // later survives.
  void Schedule(std::shared_ptr<cData> job, bool wait)
  {
    std::lock_guard<kxMutex> lock(mMutex);
    CancelAllLocked();
    if (job)
    {
      auto cancelled = std::make_shared<std::atomic<bool>>(false);
      // With one slot, a new job starts only after the cancelled one before it has returned. The
      // pool is made by the first job, so an unused object has no pool.
      if (!mPool)
        mPool = std::make_unique<kxThreadPool>(1);
      if (!mCounterCondition)
        mCounterCondition = std::make_shared<cCounterCondition>();
      mCancelFlags.push_back(cancelled);
      mPool->AddTask(
        std::make_shared<cProcessor>(std::move(job), cancelled, mBridge, mInstaller, mCounterCondition),
        false);
    }
    else if (wait && mCounterCondition)
      mCounterCondition->WaitForZero();
  }

private:
  void CancelAllLocked()
  {
    // Jobs not yet started are dropped here; the flags below reach the running job and deliveries
    // still pending.
    if (mPool)
      mPool->ClearTasks();
    for (const auto& weak : mCancelFlags)
      if (const auto flag = weak.lock())
        flag->exchange(true);
    mCancelFlags.clear();
  }

  std::shared_ptr<kxThreadBridge> mBridge;
  std::shared_ptr<cInstaller> mInstaller;
  std::unique_ptr<kxThreadPool> mPool;
  // Weak, so a flag lives only as long as its job or a delivery needs it. Each Schedule clears the
  // list before adding, which leaves at most one entry.
  std::vector<std::weak_ptr<std::atomic<bool>>> mCancelFlags;
  kxMutex mMutex;
  std::shared_ptr<cCounterCondition> mCounterCondition;
};

kxUpdateThread::kxUpdateThread(std::shared_ptr<kxThreadBridge> bridge, cInstaller installer)
  : mImpl(std::make_shared<cImpl>(std::move(bridge), std::move(installer)))
{
}

void kxUpdateThread::Post(cWork work, cFinished finished, cProgress progress, cFailed failed)
{
  mImpl->Schedule(std::make_shared<cData>(
                    cData{std::move(work), std::move(finished), std::move(progress), std::move(failed)}),
                  false);
}

void kxUpdateThread::Cancel(bool wait)
{
  // A null job cancels without posting anything new.
  mImpl->Schedule(nullptr, wait);
}

std::function<void()> kxUpdateThread::InstallProgressDisplay(kxProgressDisplay* display)
{
  kxProgressDisplay* previous = kxProgress::GetCurrentDisplay();
  kxProgress::SetCurrentDisplay(display);
  // The previous display is kept as a plain pointer, so it must still exist when the returned
  // function restores it.
  return [previous] { kxProgress::SetCurrentDisplay(previous); };
}
