#include "kxContextHelpIDLookupTableAsync.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kxInternetSessionQt.h"

class kxContextHelpIDLookupTableAsync::cImpl
{
public:
  using cTable = std::shared_ptr<const kxContextHelpIDLookupTable>;

  cImpl() : mTable(CreateEmptyTable()) {}
  ~cImpl() { Stop(); }

  void Start()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mStarted)
      return;
    mStarted = true;
    mThread = std::thread([this] { Load(); });
  }

  // Loads on the calling thread when nobody started the loader yet.
  void LoadOrWait()
  {
    std::unique_lock<std::mutex> lock(mMutex);
    if (!mStarted)
    {
      mStarted = true;
      lock.unlock();
      Load();
      return;
    }
    mCondition.wait(lock, [this] { return mDone; });
  }

  void Stop()
  {
    mAbort.store(true);
    std::thread thread;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      thread.swap(mThread);
    }
    if (thread.joinable())
      thread.join();
  }

  cTable GetTable() const { return std::atomic_load(&mTable); }

private:
  void Load()
  {
    kxInternetSessionQt::SetThreadAbortFlag(&mAbort);
    cTable loaded = CreateLoadedTable();
    kxInternetSessionQt::SetThreadAbortFlag(nullptr);
    // An aborted load leaves the empty table: lookups fall back to local pages.
    if (!mAbort.load())
      std::atomic_store(&mTable, loaded);
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mDone = true;
    }
    mCondition.notify_all();
  }

  cTable mTable;
  std::atomic<bool> mAbort{false};
  std::mutex mMutex;
  std::condition_variable mCondition;
  bool mStarted = false;
  bool mDone = false;
  std::thread mThread;
};

std::shared_ptr<kxContextHelpIDLookupTableAsync::cImpl> kxContextHelpIDLookupTableAsync::Instance()
{
  static const std::shared_ptr<cImpl> instance = std::make_shared<cImpl>();
  return instance;
}

void kxContextHelpIDLookupTableAsync::StartLoading()
{
  Instance()->Start();
}

void kxContextHelpIDLookupTableAsync::StopLoading()
{
  Instance()->Stop();
}

std::shared_ptr<const kxContextHelpIDLookupTable> kxContextHelpIDLookupTableAsync::Get(bool wait)
{
  const std::shared_ptr<cImpl> instance = Instance();
  if (wait)
    instance->LoadOrWait();
  return instance->GetTable();
}

std::shared_ptr<const kxContextHelpIDLookupTable> kxContextHelpIDLookupTableAsync::CreateEmptyTable()
{
  return std::make_shared<const kxContextHelpIDLookupTable>(false);
}

std::shared_ptr<const kxContextHelpIDLookupTable> kxContextHelpIDLookupTableAsync::CreateLoadedTable()
{
  return std::make_shared<const kxContextHelpIDLookupTable>(true);
}
