#pragma once

#include <QThread>

// A background thread of the program that can be told to end. The owner
// calls StopAndWait before deleting it: a QThread deleted while running
// ends the process.
class kxStoppableThreadQt : public QThread
{
  Q_OBJECT
public:
  using QThread::QThread;
  // Asks the thread's work to end; returns at once.
  virtual void Stop() = 0;
  // Stop, then wait up to `milliseconds` (negative: without limit).
  // True when the thread has finished.
  bool StopAndWait(int milliseconds = -1);
};
