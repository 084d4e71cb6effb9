#include "kxQtScreen.h"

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
