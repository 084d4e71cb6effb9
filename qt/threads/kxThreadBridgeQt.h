#pragma once

#include <QObject>

#include "kxThreadBridge.h"

Q_DECLARE_METATYPE(kxThreadBridgeFunctorPtr)

// The bridge onto the thread that constructed it (the GUI thread for every
// user), through the thread's event loop. A functor whose Execute throws on
// that thread is logged and dropped: an exception must not cross the event
// loop. Destroying the bridge releases the functors still queued for it
// without running them.
class kxThreadBridgeQt : public QObject, public kxThreadBridge
{
  Q_OBJECT

public:
  kxThreadBridgeQt();

  // Runs the functor when called on the owner thread; reports whether it did.
  bool RunIfOnOwnerThread(const kxThreadBridgeFunctorPtr& functor);

signals:
  void StartFunctorAsync(kxThreadBridgeFunctorPtr functor);
  void StartFunctorSync(kxThreadBridgeFunctorPtr functor);

protected:
  void RunFunctorAsync(const kxThreadBridgeFunctorPtr& functor) override;
  void RunFunctorSync(const kxThreadBridgeFunctorPtr& functor) override;

private slots:
  void ExecuteFunctor(kxThreadBridgeFunctorPtr functor);

private:
  bool IsOwnerThread() const;
};
