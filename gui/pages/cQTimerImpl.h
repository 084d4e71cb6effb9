#pragma once

#include <memory>

#include <QObject>

#include "kxString.h"
#include "kxStringAsync.h"

class QTimer;

// Runs one probe in the background and polls its text on every tick of a
// timer on the GUI thread, re-emitting it through TimeOut; gives up at a time
// limit with "Timeout" when the probe has not answered. The owner connects
// TimeOut, then starts the timer. Destroying it stops the timer, cancels the
// probe and waits for the probe's thread.
class cQTimerImpl : public QObject
{
  Q_OBJECT

public:
  // A limit of -1 polls without end. The probe starts at once.
  cQTimerImpl(QObject* parent, const kxString& statusText, kxStringAsync::cProbe probe, int limitMs);
  ~cQTimerImpl() override;

  void StartTimer(int intervalMs);
  void StopTimer();
  bool IsTimerActive() const;

signals:
  void TimeOut(const kxString& status);

private slots:
  void OnTimer();

private:
  QTimer* mTimer;
  std::unique_ptr<kxStringAsync> mProbe;
  kxString mStatusText;
  int mLimitMs;
  int mElapsedMs = 0;
};
