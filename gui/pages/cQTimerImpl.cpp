#include "cQTimerImpl.h"

#include <QTimer>

#include "kxStringTools.h"

cQTimerImpl::cQTimerImpl(QObject* parent, const kxString& statusText, kxStringAsync::cProbe probe,
                         int limitMs)
  : QObject(parent), mTimer(new QTimer(this)),
    mProbe(std::make_unique<kxStringAsync>(statusText, std::move(probe))), mStatusText(statusText),
    mLimitMs(limitMs)
{
  mProbe->Start();
  connect(mTimer, &QTimer::timeout, this, &cQTimerImpl::OnTimer);
}

cQTimerImpl::~cQTimerImpl()
{
  mTimer->stop();
  mProbe.reset();
}

void cQTimerImpl::StartTimer(int intervalMs)
{
  mElapsedMs = 0;
  mTimer->start(intervalMs);
}

void cQTimerImpl::StopTimer()
{
  mTimer->stop();
}

bool cQTimerImpl::IsTimerActive() const
{
  return mTimer->isActive();
}

void cQTimerImpl::OnTimer()
{
  const kxString text = mProbe->Get(false);
  mElapsedMs += mTimer->interval();
  if (mLimitMs == -1 || mElapsedMs < mLimitMs)
  {
    emit TimeOut(kxReplaceLast(text, "\n", ""));
    return;
  }
  mTimer->stop();
  if (text == mStatusText)
    emit TimeOut("Timeout");
}
