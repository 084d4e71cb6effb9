#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

// The window manager's frame kxFitWindowIntoScreen allows for while no
// framed window shows the real one: before a window is first shown its
// frame is unknown.
constexpr QMargins kAssumedWindowFrame(8, 32, 8, 8);

// -1 is the primary screen, 0 to count - 1 an entry of the screen list;
// null beyond.
QScreen* kxGetScreen(int index);
// Moves the widget's frame centre to the centre of the screen's available
// area (to the origin when there is no such screen). A null widget is left.
void kxCenterWidgetOnScreen(QWidget* widget, int index);
// Empty when there is no such screen.
QRect kxGetScreenAvailableGeometry(int index);
bool kxIsPointOnAnyScreen(const QPoint& point);
// Gives the window the wanted size where the screen has room for it, else
// the screen's available area (never less than the window's minimum size
// hint), centred over its parent window when that is shown, else on the
// screen, and kept inside the available area with the window manager's
// frame (kAssumedWindowFrame while no shown window tells it). The screen is
// the parent window's, else the primary one.
void kxFitWindowIntoScreen(QWidget* window, const QSize& wanted);
