#include "kxFixDecimalPointKeyStrokeEventFilter.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLocale>

#include "kxFloatLineEditUnitQt.h"

namespace
{
bool IsNumberField(QObject* object)
{
  // Covers QDoubleSpinBox and kxFloatSpinboxQt too.
  return qobject_cast<QAbstractSpinBox*>(object) || qobject_cast<kxFloatLineEditUnitQt*>(object);
}
} // namespace

kxFixDecimalPointKeyStrokeEventFilter::kxFixDecimalPointKeyStrokeEventFilter(QObject* parent)
  : QObject(parent)
{
}

bool kxFixDecimalPointKeyStrokeEventFilter::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
    return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Period)
    return false;
  const QChar decimalPoint = QLocale().decimalPoint();
  if (decimalPoint != ',')
    return false;
  if (!IsTargetWidget(watched))
    return false;
  QKeyEvent comma(key->type(), Qt::Key_Comma, key->modifiers(), QString(decimalPoint),
                  key->isAutoRepeat(), static_cast<ushort>(key->count()));
  QCoreApplication::sendEvent(watched, &comma);
  return true;
}

bool kxFixDecimalPointKeyStrokeEventFilter::IsTargetWidget(QObject* object)
{
  return object && (IsNumberField(object) || IsNumberField(object->parent()));
}
