#pragma once

#include <QObject>

// Application-wide key filter: in a locale whose decimal point is ",", the
// "." key types that decimal point in number fields (spin boxes and float
// entry fields, and their inner line edits). Other events pass untouched.
class kxFixDecimalPointKeyStrokeEventFilter : public QObject
{
  Q_OBJECT

public:
  explicit kxFixDecimalPointKeyStrokeEventFilter(QObject* parent);

  bool eventFilter(QObject* watched, QEvent* event) override;
  static bool IsTargetWidget(QObject* object);
};
