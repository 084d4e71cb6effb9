#include "kxDeferCall.h"

kxDeferCall::cImpl::cImpl(std::function<void()> function) : mFunction(std::move(function))
{
}

kxDeferCall::cImpl::~cImpl()
{
  if (!mFunction)
    return;
  try
  {
    mFunction();
  }
  catch (...)
  {
    // A destructor must not throw; the deferred work is best effort.
  }
}

kxDeferCall::kxDeferCall(std::function<void()> function)
  : mImpl(std::make_shared<cImpl>(std::move(function)))
{
}

kxDeferCall& kxDeferCall::operator=(std::function<void()> function)
{
  mImpl = std::make_shared<cImpl>(std::move(function));
  return *this;
}
