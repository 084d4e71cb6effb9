#include "kxDataLoaderImpl.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>
#include <utility>

#include "kxThreadEvent.h"

class kxDataLoaderImpl::cImpl
{
public:
  explicit cImpl(std::function<void()> loader) : mLoader(std::move(loader)) {}

  // True for the one caller that owns the run.
  bool Claim() { return (mStarted.fetch_or(1) & 1) == 0; }

  void Run()
  {
    try
    {
      mLoader();
    }
    catch (...)
    {
      mError = std::current_exception();
    }
    mDone.Set();
  }

  void Fail(std::exception_ptr error)
  {
    mError = std::move(error);
    mDone.Set();
  }

  // Waits for the run's end; the event orders the error after its writing.
  void WaitAndRethrow() const
  {
    mDone.Wait();
    if (mError)
      std::rethrow_exception(mError);
  }

private:
  std::function<void()> mLoader;
  std::atomic<uint32_t> mStarted{0};
  kxThreadEvent mDone;
  std::exception_ptr mError;
};

kxDataLoaderImpl::kxDataLoaderImpl(std::function<void()> loader)
  : mImpl(std::make_shared<cImpl>(std::move(loader)))
{
}

void kxDataLoaderImpl::StartAsync()
{
  if (!mImpl->Claim())
    return;
  try
  {
    // The thread keeps the state alive until the run is over, also when this
    // loader goes away first.
    std::thread([impl = mImpl] { impl->Run(); }).detach();
  }
  catch (...)
  {
    mImpl->Fail(std::current_exception());
    throw;
  }
}

void kxDataLoaderImpl::LoadOrWait()
{
  if (mImpl->Claim())
    mImpl->Run();
  mImpl->WaitAndRethrow();
}
