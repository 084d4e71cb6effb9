#pragma once

#include <QDoubleValidator>

// The validator of every number field. It never refuses a keystroke: text
// that is no number stays in the field as Intermediate, which the field
// shows invalid, so nothing the user typed vanishes silently. Where the
// locale's decimal point is ".", a single "," is read as a decimal comma
// unless it could be a group separator ("1,500" may be fifteen hundred);
// such text stays invalid.
class kxNumberFieldValidator : public QDoubleValidator
{
public:
  // The default locale without group separators, scientific notation, the
  // whole float range with up to 20 decimals.
  explicit kxNumberFieldValidator(QObject* parent);

  State validate(QString& text, int& position) const override;
  // The number the text stands for, read as `validate` reads it; 0 and
  // false in `ok` when the locale cannot read it.
  double ToDouble(const QString& text, bool* ok = nullptr) const;

private:
  // The text in the locale's own form: a decimal comma becomes the point.
  QString ToLocaleText(const QString& text) const;
};
