/*
 * Requests the end before waiting, because wait alone stops no thread.
 */
#include "kxStoppableThreadQt.h"

#include <QDeadlineTimer>

bool kxStoppableThreadQt::StopAndWait(int milliseconds)
{
  Stop();
  if (milliseconds < 0)
    return wait();
  return wait(QDeadlineTimer(milliseconds));
}
