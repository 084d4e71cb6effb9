#include "kxQtScreen.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QScreen* kxGetScreen(int index)
{
  if (index == -1)
    return QGuiApplication::primaryScreen();
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (index >= 0 && index < screens.size())
    return screens[index];
  return nullptr;
}

QRect kxGetScreenAvailableGeometry(int index)
{
  QScreen* screen = kxGetScreen(index);
  return screen ? screen->availableGeometry() : QRect();
}

void kxCenterWidgetOnScreen(QWidget* widget, int index)
{
  if (!widget)
    return;
  QRect frame = widget->frameGeometry();
  const QRect available = kxGetScreenAvailableGeometry(index);
  frame.moveCenter(available.isNull() ? QPoint(0, 0) : available.center());
  widget->move(frame.topLeft());
}

bool kxIsPointOnAnyScreen(const QPoint& point)
{
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->availableGeometry().contains(point))
      return true;
  return false;
}

void kxFitWindowIntoScreen(QWidget* window, const QSize& wanted)
{
  QWidget* over = window->parentWidget() ? window->parentWidget()->window() : nullptr;
  QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
  if (!screen)
    return;
  // The window manager's frame, as the parent window or the shown window
  // itself has it; a window filling the area with no frame allowed would
  // reach out of the screen by its frame. A maximized parent's frame lacks
  // the borders this window gets.
  const bool overFramed =
    over && over->isVisible() && !(over->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
  QWidget* framed = overFramed ? over : window->isVisible() ? window : nullptr;
  QMargins frame = kAssumedWindowFrame;
  if (framed)
  {
    const QRect outer = framed->frameGeometry();
    const QRect inner = framed->geometry();
    frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                     outer.right() - inner.right(), outer.bottom() - inner.bottom());
  }
  const QRect area = screen->availableGeometry().marginsRemoved(frame);
  QRect placed(QPoint(), wanted.boundedTo(area.size()).expandedTo(window->minimumSizeHint()));
  placed.moveCenter(over && over->isVisible() ? over->geometry().center() : area.center());
  placed.moveLeft(std::max(area.left(), std::min(placed.left(), area.right() + 1 - placed.width())));
  placed.moveTop(std::max(area.top(), std::min(placed.top(), area.bottom() + 1 - placed.height())));
  // The inner rectangle: a window manager then places the frame around it,
  // where placing the frame itself may be off by its border.
  window->setGeometry(placed);
}
