#include "kxNumberFieldValidator.h"

#include <limits>

#include <QLocale>

kxNumberFieldValidator::kxNumberFieldValidator(QObject* parent)
  : QDoubleValidator(std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max(), 20, parent)
{
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
  setLocale(locale);
  setNotation(QDoubleValidator::ScientificNotation);
}

QValidator::State kxNumberFieldValidator::validate(QString& text, int& position) const
{
  QString localeText = ToLocaleText(text);
  int localePosition = position;
  const State state = QDoubleValidator::validate(localeText, localePosition);
  return state == Invalid ? Intermediate : state;
}

double kxNumberFieldValidator::ToDouble(const QString& text, bool* ok) const
{
  return locale().toDouble(ToLocaleText(text), ok);
}

QString kxNumberFieldValidator::ToLocaleText(const QString& text) const
{
  if (locale().decimalPoint() != '.' || text.count(',') != 1 || text.contains('.'))
    return text;
  const int comma = text.indexOf(',');
  int after = 0;
  while (comma + 1 + after < text.size() && text[comma + 1 + after].isDigit())
    ++after;
  // A first group of one to three digits, no leading zero, then three digits:
  // "1,500" may be fifteen hundred.
  QString before = text.left(comma);
  if (before.startsWith('-') || before.startsWith('+'))
    before.remove(0, 1);
  bool groupDigits = !before.isEmpty() && before.size() <= 3 && before[0] != '0';
  for (const QChar character : before)
    groupDigits = groupDigits && character.isDigit();
  if (groupDigits && after == 3)
    return text;
  QString localeText = text;
  localeText[comma] = '.';
  return localeText;
}
