#pragma once

#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

// Runs this thread's Qt events until `done` holds or `milliseconds` passed;
// the result of `done` at the end.
inline bool kxWaitFor(const std::function<bool()>& done, int milliseconds)
{
  QElapsedTimer timer;
  timer.start();
  while (!done())
  {
    if (timer.elapsed() > milliseconds)
      return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}
