#pragma once

#include <QPoint>
#include <QRect>

class QScreen;
class QWidget;

// -1 is the primary screen, 0 to count - 1 an entry of the screen list;
// null beyond.
QScreen* kxGetScreen(int index);
// Moves the widget's frame centre to the centre of the screen's available
// area (to the origin when there is no such screen). A null widget is left.
void kxCenterWidgetOnScreen(QWidget* widget, int index);
// Empty when there is no such screen.
QRect kxGetScreenAvailableGeometry(int index);
bool kxIsPointOnAnyScreen(const QPoint& point);
