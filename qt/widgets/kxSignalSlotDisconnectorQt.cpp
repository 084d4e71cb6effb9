#include "kxSignalSlotDisconnectorQt.h"

#include <QObject>

#include "kxException.h"
#include "kxStringTools.h"

kxSignalSlotDisconnectorQt::kxSignalSlotDisconnectorQt(QObject* receiver) : mReceiver(receiver)
{
  const QMetaObject* meta = receiver->metaObject();
  for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
  {
    const QMetaMethod slot = meta->method(i);
    if (slot.methodType() != QMetaMethod::Slot)
      continue;
    const kxStringList pieces = kxSplit(slot.methodSignature().toStdString(), "_");
    if (pieces.size() != 3 || pieces[0] != "on")
      continue;
    QObject* child = receiver->findChild<QObject*>(QString::fromStdString(pieces[1]));
    if (!child)
      continue;
    const QByteArray signalName = QByteArray::fromStdString(pieces[2]).split('(').front();
    const QMetaObject* childMeta = child->metaObject();
    for (int j = 0; j < childMeta->methodCount(); ++j)
    {
      const QMetaMethod signal = childMeta->method(j);
      if (signal.methodType() != QMetaMethod::Signal || signal.name() != signalName ||
          !QMetaObject::checkConnectArgs(signal, slot))
        continue;
      // Only a connection that exists is cut, and so later restored.
      if (QObject::disconnect(child, signal, receiver, slot))
        mCuts.push_back(cCut{child, signal, slot});
    }
  }
}

kxSignalSlotDisconnectorQt::kxSignalSlotDisconnectorQt(QObject* sender, const kxString& signal,
                                                       QObject* receiver, const kxString& slot)
  : mSender(sender), mSignal(signal), mReceiver(receiver), mSlot(slot)
{
  if (!QObject::disconnect(sender, signal.c_str(), receiver, slot.c_str()))
    throw kxException("kxException", "kxSignalSlotDisconnectorQt::kxSignalSlotDisconnectorQt - Could not "
                                     "disconnect: " +
                                       sender->objectName().toStdString() + "::" + signal + " -> " +
                                       receiver->objectName().toStdString() + "::" + slot);
}

kxSignalSlotDisconnectorQt::~kxSignalSlotDisconnectorQt()
{
  if (!mReceiver)
    return;
  if (!mSignal.empty() && !mSlot.empty())
  {
    QObject::connect(mSender, mSignal.c_str(), mReceiver, mSlot.c_str(), Qt::AutoConnection);
    return;
  }
  for (const cCut& cut : mCuts)
    if (cut.mSender)
      QObject::connect(cut.mSender, cut.mSignal, mReceiver, cut.mSlot, Qt::UniqueConnection);
}
