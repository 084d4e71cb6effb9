/*
 * Tracks Ctrl from the key events of the watched widgets and turns them, and the mouse entering
 * while Ctrl is held, into signals.
 */
#include "kxHoverKeyEventFilter.h"

#include <QEvent>
#include <QKeyEvent>

bool kxHoverKeyEventFilter::eventFilter(QObject* watched, QEvent* event)
{
  switch (event->type())
  {
  case QEvent::KeyPress:
    if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Control)
    {
      mControlHeld = true;
      emit KeyPressed(watched);
    }
    return true;
  case QEvent::KeyRelease:
    if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Control)
    {
      mControlHeld = false;
      emit KeyReleased(watched);
    }
    return true;
  case QEvent::Enter:
    // One flag serves all watched widgets, so Ctrl pressed at one counts when the mouse enters
    // another.
    if (mControlHeld)
      emit HoverIn(watched);
    return true;
  default:
    return false;
  }
}
