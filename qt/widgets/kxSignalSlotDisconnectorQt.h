#pragma once

#include <vector>

#include <QMetaMethod>
#include <QPointer>

#include "kxString.h"

class QObject;

// Suspends signal-slot connections for one scope, typically while a form is
// refilled from its model so that the refill does not fire the form's own
// slots. Restores exactly the connections it cut, once each, when it goes.
class kxSignalSlotDisconnectorQt
{
public:
  // Cuts the by-name connections ("on_<child>_<signal>") of the receiver's
  // own slots that are connected now; child names containing "_" are left.
  explicit kxSignalSlotDisconnectorQt(QObject* receiver);
  // Cuts one connection given as SIGNAL() and SLOT() texts; throws
  // kxException when there is no such connection.
  kxSignalSlotDisconnectorQt(QObject* sender, const kxString& signal, QObject* receiver,
                             const kxString& slot);
  kxSignalSlotDisconnectorQt(const kxSignalSlotDisconnectorQt&) = delete;
  kxSignalSlotDisconnectorQt& operator=(const kxSignalSlotDisconnectorQt&) = delete;
  virtual ~kxSignalSlotDisconnectorQt();

private:
  struct cCut
  {
    QPointer<QObject> mSender;
    QMetaMethod mSignal;
    QMetaMethod mSlot;
  };

  QObject* mSender = nullptr;
  kxString mSignal;
  QPointer<QObject> mReceiver;
  kxString mSlot;
  std::vector<cCut> mCuts;
};
