#include "kxThread.h"

#include <exception>

#include "kxException.h"
#include "kxRunnable.h"
#include "kxThreadFactory.h"
#include "kxThreadImpl.h"

kxThread::kxThread(const std::shared_ptr<kxRunnable>& runnable, bool start)
  : mImpl(kxThreadFactory::Instance().CreateThread(runnable, start))
{
}

void kxThread::Start()
{
  mImpl->Start();
}

void kxThread::Join()
{
  mImpl->Join();
}

void kxThread::SetPriority(int priority)
{
  mImpl->SetPriority(priority);
}

const std::shared_ptr<kxRunnable>& kxThread::GetRunnable() const
{
  return mImpl->GetRunnable();
}

void kxThread::RunCapturing(const std::shared_ptr<kxRunnable>& runnable, bool callAfterRun)
{
  if (!runnable)
    return;
  try
  {
    runnable->Run();
    if (callAfterRun)
      runnable->AfterRun();
  }
  catch (const kxException& exception)
  {
    runnable->SetError(exception.GetName(), exception.GetDescription());
  }
  catch (const std::exception& exception)
  {
    runnable->SetError("std::exception", exception.what());
  }
  catch (...)
  {
    runnable->SetError("unknown exception", "");
  }
}
