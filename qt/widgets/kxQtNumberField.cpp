#include "kxQtNumberField.h"

#include "kxApplicationUnit.h"
#include "kxNumberText.h"

QString kxFormatNumberField(float value, uint64_t unitKind, const QLocale& locale)
{
  QString text = QString::fromStdString(kxApplicationUnit::GetInstance().FormatValue(value, unitKind));
  text.replace(QChar(kxGetUserDecimalPoint()), locale.decimalPoint());
  return text;
}

QString kxNumberFieldStyleSheet(const char* widgetClass, bool acceptable)
{
  return QString(widgetClass) +
         (acceptable ? " { }" : " { border-style: solid;border-width: 1px;border-color: red; }");
}
