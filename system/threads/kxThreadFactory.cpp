#include "kxThreadFactory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "kxConditionCount.h"
#include "kxMutex.h"
#include "kxRunnable.h"
#include "kxSingleton.h"
#include "kxThread.h"
#include "kxThreadImpl.h"
#include "kxThreadSafeIndexPool.h"

namespace
{
constexpr int kNormalPriority = 1;

// Worker states.
constexpr int kWorkerClaimed = 0;       // a task is about to be posted: the thread must not end
constexpr int kWorkerActive = 1;        // the thread runs and ends when idle too long
constexpr int kWorkerWithoutThread = 2; // no operating-system thread serves the worker

// Priorities 0 (high) and 2 (low) become nice values two steps from the
// process's own. Raising a thread above the process needs privileges, so
// this is best effort and failures are ignored.
void ApplyPriority(pid_t threadId, int priority)
{
  int offset = priority == 0 ? -2 : priority == 2 ? 2 : 0;
  errno = 0;
  int processNice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  if (processNice == -1 && errno != 0)
    return;
  setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), std::clamp(processNice + offset, -20, 19));
}

// The priority of one operating-system thread, identified by its kernel
// thread id while it runs. Whichever of the thread's start and SetPriority
// comes second applies the priority, so a priority set right after the start
// is not lost; once the thread has left, nothing is applied to its old id.
class cNativePriority
{
public:
  void Attach()
  {
    std::lock_guard<kxMutex> lock(mMutex);
    mThreadId = gettid();
    if (mPriority != kNormalPriority)
      ApplyPriority(mThreadId, mPriority);
  }

  void Detach()
  {
    std::lock_guard<kxMutex> lock(mMutex);
    mThreadId = 0;
  }

  void Set(int priority)
  {
    std::lock_guard<kxMutex> lock(mMutex);
    mPriority = priority;
    if (mThreadId != 0)
      ApplyPriority(mThreadId, priority);
  }

private:
  kxMutex mMutex;
  pid_t mThreadId = 0;
  int mPriority = kNormalPriority;
};
} // namespace

class kxThreadFactory::cImpl
{
public:
  class cPersistentThreadRunnable;
  class cRegister;
  class cExitRelease;
  class cTemporaryThread;
  class cPersistentThread;
  struct cSlot;
  class cSlotTable;

  explicit cImpl(std::chrono::milliseconds idleTimeout);
  ~cImpl();

  std::shared_ptr<kxThreadImpl> CreateThread(const std::shared_ptr<kxRunnable>& runnable, bool start);

  const std::chrono::milliseconds mIdleTimeout;
  std::atomic<bool> mUsePersistentThreads{true};
  std::once_flag mSetUpOnce;
  std::unique_ptr<cRegister> mRegister;
  std::unique_ptr<cSlotTable> mSlotTable;
};

// A worker: runs the tasks posted to it, first in first out, on the
// operating-system thread of a cTemporaryThread, which ends after the idle
// time-out without a task.
class kxThreadFactory::cImpl::cPersistentThreadRunnable : public kxRunnable
{
public:
  explicit cPersistentThreadRunnable(std::chrono::milliseconds idleTimeout) : mIdleTimeout(idleTimeout) {}

  void Run() override
  {
    for (;;)
    {
      std::shared_ptr<kxRunnable> task = TakeTask();
      if (!task)
        return;
      kxThread::RunCapturing(task, true);
      task.reset();
      mCompleted.Increment();
    }
  }

  // Keeps the worker's thread from ending before the next task arrives.
  // Returns true when no thread serves the worker: the caller starts one.
  bool Claim()
  {
    std::lock_guard<kxMutex> lock(mMutex);
    int previous = mState;
    mState = kWorkerClaimed;
    return previous == kWorkerWithoutThread;
  }

  // Undoes a claim whose thread could not be started.
  void MarkWithoutThread()
  {
    std::lock_guard<kxMutex> lock(mMutex);
    mState = kWorkerWithoutThread;
  }

  void Post(const std::shared_ptr<kxRunnable>& task)
  {
    ++mPosted;
    std::lock_guard<kxMutex> lock(mMutex);
    mTasks.push_back(task);
    mCondition.notify_all();
  }

  void WaitForPostedTasks() const { mCompleted.WaitFor(mPosted.load(), nullptr); }

  // Process exit: releases every waiter at once, whatever the tasks do.
  void Detach() { mCompleted.Add(mPosted.load()); }

  // Waits until every task posted so far has run, then lets the thread
  // leave. The worker must not get new tasks.
  void Stop()
  {
    uint64_t posted = 0;
    do
    {
      posted = mPosted.load();
      mCompleted.WaitFor(posted, nullptr);
    } while (posted != mPosted.load());
    std::lock_guard<kxMutex> lock(mMutex);
    mStopping = true;
    mCondition.notify_all();
  }

  // Priority last applied to the current operating-system thread; only the
  // holder of the worker's slot touches it.
  int mAppliedPriority = kNormalPriority;

private:
  std::shared_ptr<kxRunnable> TakeTask()
  {
    std::unique_lock<kxMutex> lock(mMutex);
    while (mTasks.empty())
    {
      if (mStopping)
      {
        mState = kWorkerWithoutThread;
        return nullptr;
      }
      if (mCondition.wait_for(lock, mIdleTimeout) == std::cv_status::no_timeout)
        continue;
      if (!mTasks.empty())
        break;
      if (mState == kWorkerClaimed)
        continue;
      mState = kWorkerWithoutThread;
      return nullptr;
    }
    mState = kWorkerActive;
    std::shared_ptr<kxRunnable> task = std::move(mTasks.front());
    mTasks.pop_front();
    return task;
  }

  const std::chrono::milliseconds mIdleTimeout;
  kxMutex mMutex;
  std::condition_variable_any mCondition;
  int mState = kWorkerWithoutThread;
  bool mStopping = false;
  std::deque<std::shared_ptr<kxRunnable>> mTasks;
  std::atomic<uint64_t> mPosted{0};
  kxConditionCount mCompleted;
};

// The live workers of one factory.
class kxThreadFactory::cImpl::cRegister
{
public:
  cRegister();
  ~cRegister();

  void Add(cPersistentThreadRunnable* worker)
  {
    std::lock_guard<kxMutex> lock(mMutex);
    mWorkers.push_back(worker);
  }

  void Remove(cPersistentThreadRunnable* worker)
  {
    std::lock_guard<kxMutex> lock(mMutex);
    auto found = std::find(mWorkers.begin(), mWorkers.end(), worker);
    if (found == mWorkers.end())
      return;
    *found = mWorkers.back();
    mWorkers.pop_back();
  }

  void DetachAll()
  {
    std::lock_guard<kxMutex> lock(mMutex);
    for (auto* worker : mWorkers)
      worker->Detach();
    mWorkers.clear();
  }

private:
  kxMutex mMutex;
  std::vector<cPersistentThreadRunnable*> mWorkers;
};

// A static object, made with the first register, that detaches every
// register's workers when it is destroyed at process exit (static objects go
// in reverse order of creation). Workers whose threads no longer run then
// block nobody's exit-time clean-up.
class kxThreadFactory::cImpl::cExitRelease
{
public:
  static cExitRelease& Get()
  {
    static cExitRelease sInstance;
    return sInstance;
  }

  ~cExitRelease()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto* item : mRegisters)
      item->DetachAll();
    mRegisters.clear();
  }

  void Add(cRegister* item)
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mRegisters.push_back(item);
  }

  void Remove(cRegister* item)
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mRegisters.erase(std::remove(mRegisters.begin(), mRegisters.end(), item), mRegisters.end());
  }

private:
  cExitRelease() = default;

  std::mutex mMutex;
  std::vector<cRegister*> mRegisters;
};

kxThreadFactory::cImpl::cRegister::cRegister()
{
  cExitRelease::Get().Add(this);
}

kxThreadFactory::cImpl::cRegister::~cRegister()
{
  cExitRelease::Get().Remove(this);
}

// One operating-system thread per start, joined when the object goes.
class kxThreadFactory::cImpl::cTemporaryThread : public kxThreadImpl
{
public:
  cTemporaryThread(std::shared_ptr<kxRunnable> runnable, bool start) : mRunnable(std::move(runnable))
  {
    if (start)
      Start();
  }

  ~cTemporaryThread() override
  {
    if (!mThread.joinable())
      return;
    // The last reference may go on the thread itself, which cannot join itself.
    if (mThread.get_id() == std::this_thread::get_id())
      mThread.detach();
    else
      mThread.join();
  }

  // Waits for a previous run first.
  void Start() override
  {
    Join();
    auto priority = std::make_shared<cNativePriority>();
    mThread = std::thread([runnable = mRunnable, priority] {
      priority->Attach();
      kxThread::RunCapturing(runnable, true);
      priority->Detach();
    });
    mPriority = std::move(priority);
  }

  void Join() override
  {
    if (mThread.joinable())
      mThread.join();
  }

  void SetPriority(int priority) override
  {
    if (mPriority)
      mPriority->Set(priority);
  }

  const std::shared_ptr<kxRunnable>& GetRunnable() const override { return mRunnable; }

private:
  std::shared_ptr<kxRunnable> mRunnable;
  std::shared_ptr<cNativePriority> mPriority;
  std::thread mThread;
};

struct kxThreadFactory::cImpl::cSlot
{
  std::shared_ptr<cPersistentThreadRunnable> mWorker;
  std::shared_ptr<cTemporaryThread> mThread;
};

// Slots only grow at the end and never move, so a slot reference stays valid
// for the factory's life. A slot is used by the holder of its index lease.
class kxThreadFactory::cImpl::cSlotTable
{
public:
  cSlot& GetSlot(uint64_t index)
  {
    std::lock_guard<kxMutex> lock(mMutex);
    if (mSlots.size() <= index)
      mSlots.resize(index + 1);
    return mSlots[index];
  }

  kxThreadSafeIndexPool mIndices{0};
  kxMutex mMutex;
  std::deque<cSlot> mSlots;
};

// Posts its runnable to the worker of the slot it leases on first use.
class kxThreadFactory::cImpl::cPersistentThread : public kxThreadImpl
{
public:
  cPersistentThread(cImpl& factory, std::shared_ptr<kxRunnable> runnable)
    : mFactory(factory), mRunnable(std::move(runnable))
  {
  }

  void Start() override
  {
    EnsureWorker();
    mSlot->mWorker->Post(mRunnable);
  }

  // Waits for every task posted to the slot's worker so far, also those of
  // earlier holders of the slot.
  void Join() override
  {
    if (mSlot == nullptr || !mSlot->mWorker)
      return;
    mSlot->mWorker->WaitForPostedTasks();
  }

  void SetPriority(int priority) override
  {
    mPriority = priority;
    EnsureWorker();
  }

  const std::shared_ptr<kxRunnable>& GetRunnable() const override { return mRunnable; }

private:
  void EnsureWorker()
  {
    cSlotTable& table = *mFactory.mSlotTable;
    if (!mLease)
    {
      mLease = table.mIndices.AcquireLock(std::numeric_limits<uint64_t>::max());
      mSlot = &table.GetSlot(mLease->GetIndex());
    }
    if (!mSlot->mWorker)
    {
      mSlot->mWorker = std::make_shared<cPersistentThreadRunnable>(mFactory.mIdleTimeout);
      mFactory.mRegister->Add(mSlot->mWorker.get());
    }
    cPersistentThreadRunnable& worker = *mSlot->mWorker;
    if (worker.Claim())
    {
      try
      {
        // Replacing the previous thread joins it; it has left the worker loop.
        mSlot->mThread = std::make_shared<cTemporaryThread>(mSlot->mWorker, true);
      }
      catch (...)
      {
        worker.MarkWithoutThread();
        throw;
      }
      worker.mAppliedPriority = kNormalPriority;
    }
    if (mPriority != worker.mAppliedPriority)
    {
      worker.mAppliedPriority = mPriority;
      mSlot->mThread->SetPriority(mPriority);
    }
  }

  cImpl& mFactory;
  std::shared_ptr<kxRunnable> mRunnable;
  std::shared_ptr<kxThreadSafeIndexPool::cLock> mLease;
  cSlot* mSlot = nullptr;
  int mPriority = kNormalPriority;
};

kxThreadFactory::cImpl::cImpl(std::chrono::milliseconds idleTimeout) : mIdleTimeout(idleTimeout)
{
}

kxThreadFactory::cImpl::~cImpl()
{
  if (!mSlotTable)
    return;
  for (cSlot& slot : mSlotTable->mSlots)
  {
    if (!slot.mWorker)
      continue;
    slot.mWorker->Stop();
    slot.mThread.reset();
    mRegister->Remove(slot.mWorker.get());
    slot.mWorker.reset();
  }
}

std::shared_ptr<kxThreadImpl> kxThreadFactory::cImpl::CreateThread(
  const std::shared_ptr<kxRunnable>& runnable, bool start)
{
  std::shared_ptr<kxThreadImpl> thread;
  if (mUsePersistentThreads)
  {
    std::call_once(mSetUpOnce, [this] {
      mRegister = std::make_unique<cRegister>();
      mSlotTable = std::make_unique<cSlotTable>();
    });
    thread = std::make_shared<cPersistentThread>(*this, runnable);
  }
  else
  {
    thread = std::make_shared<cTemporaryThread>(runnable, false);
  }
  if (start)
    thread->Start();
  return thread;
}

kxThreadFactory& kxThreadFactory::Instance()
{
  return *kxGetSingleton<kxThreadFactory>(
    "kxThreadFactory", [] { return new kxThreadFactory(); });
}

kxThreadFactory::kxThreadFactory(std::chrono::milliseconds idleTimeout)
  : mImpl(new cImpl(idleTimeout), [](cImpl* impl) { delete impl; })
{
}

kxThreadFactory::~kxThreadFactory() = default;

std::shared_ptr<kxThreadImpl> kxThreadFactory::CreateThread(const std::shared_ptr<kxRunnable>& runnable,
                                                            bool start)
{
  return mImpl->CreateThread(runnable, start);
}

void kxThreadFactory::SetUsePersistentThreads(bool use)
{
  mImpl->mUsePersistentThreads = use;
}
