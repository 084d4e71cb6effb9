#pragma once

#include <cstdint>

#include <QLocale>
#include <QString>

// `value` as the unit layer writes it, with `locale`'s decimal point in place
// of the process locale's.
QString kxFormatNumberField(float value, uint64_t unitKind, const QLocale& locale);
// The style sheet of a `widgetClass` field, with a red border when the text
// is not acceptable.
QString kxNumberFieldStyleSheet(const char* widgetClass, bool acceptable);
