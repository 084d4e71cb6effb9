#include "kxThreadBridge.h"

#include "kxFunctionalThreadBridgeFunctor.h"
#include "kxInstalledImpl.h"

namespace
{
kxInstalledImpl<kxThreadBridge> gInstance("kxThreadBridge::", "void kxThreadBridge::SetInstance");
} // namespace

kxThreadBridge::cFunctor::~cFunctor() = default;

kxThreadBridge::kxThreadBridge() = default;

kxThreadBridge::~kxThreadBridge() = default;

void kxThreadBridge::ExecuteAsync(const cFunctorPtr& functor)
{
  if (mActive)
    RunFunctorAsync(functor);
  else
    functor->Execute();
}

void kxThreadBridge::ExecuteAsync(std::function<void()> function)
{
  ExecuteAsync(std::make_shared<kxFunctionalThreadBridgeFunctor>(std::move(function)));
}

void kxThreadBridge::ExecuteSync(const cFunctorPtr& functor)
{
  if (mActive)
    RunFunctorSync(functor);
  else
    functor->Execute();
}

void kxThreadBridge::SetActive(bool active)
{
  mActive = active;
}

void kxThreadBridge::SetInstance(kxThreadBridge* bridge)
{
  gInstance.Install(bridge);
}

kxThreadBridge& kxThreadBridge::GetInstance()
{
  return gInstance.Get("GetInstance");
}
