#include "kxThreadBridgeQt.h"

#include <exception>

#include <QThread>

#include "kxException.h"
#include "kxLogger.h"

kxThreadBridgeQt::kxThreadBridgeQt()
{
  static const int type = qRegisterMetaType<kxThreadBridgeFunctorPtr>("kxThreadBridgeFunctorPtr");
  (void)type;
  connect(this, &kxThreadBridgeQt::StartFunctorAsync, this, &kxThreadBridgeQt::ExecuteFunctor,
          Qt::QueuedConnection);
  connect(this, &kxThreadBridgeQt::StartFunctorSync, this, &kxThreadBridgeQt::ExecuteFunctor,
          Qt::BlockingQueuedConnection);
}

bool kxThreadBridgeQt::RunIfOnOwnerThread(const kxThreadBridgeFunctorPtr& functor)
{
  if (!IsOwnerThread())
    return false;
  functor->Execute();
  return true;
}

void kxThreadBridgeQt::RunFunctorAsync(const kxThreadBridgeFunctorPtr& functor)
{
  if (!RunIfOnOwnerThread(functor))
    emit StartFunctorAsync(functor);
}

void kxThreadBridgeQt::RunFunctorSync(const kxThreadBridgeFunctorPtr& functor)
{
  if (!RunIfOnOwnerThread(functor))
    emit StartFunctorSync(functor);
}

void kxThreadBridgeQt::ExecuteFunctor(kxThreadBridgeFunctorPtr functor)
{
  try
  {
    functor->Execute();
  }
  catch (const kxException& exception)
  {
    kxLogger::LogError("kxThreadBridgeQt::ExecuteFunctor: " + exception.GetName() + ": " +
                       exception.GetDescription());
  }
  catch (const std::exception& exception)
  {
    kxLogger::LogError(kxString("kxThreadBridgeQt::ExecuteFunctor: std::exception: ") + exception.what());
  }
  catch (...)
  {
    kxLogger::LogError("kxThreadBridgeQt::ExecuteFunctor: unknown exception");
  }
}

bool kxThreadBridgeQt::IsOwnerThread() const
{
  return QThread::currentThread() == thread();
}
