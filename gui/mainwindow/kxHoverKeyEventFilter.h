#pragma once

#include <QObject>

// Swallows key presses, key releases and Enter events at the watched
// widgets; remembers whether Ctrl is held and reports Enter while it is.
class kxHoverKeyEventFilter : public QObject
{
  Q_OBJECT
public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override;

signals:
  void HoverIn(QObject* watched);
  void KeyPressed(QObject* watched);
  void KeyReleased(QObject* watched);

private:
  bool mControlHeld = false;
};
