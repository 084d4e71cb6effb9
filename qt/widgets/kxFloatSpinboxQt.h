#pragma once

#include <QAbstractSpinBox>

#include "kxNumberFieldValidator.h"

class QLineEdit;

// A float spin box with the validation rules of the float entry field:
// the default locale without group separators, scientific notation, a red
// border while the text is not acceptable.
class kxFloatSpinboxQt : public QAbstractSpinBox
{
  Q_OBJECT

public:
  explicit kxFloatSpinboxQt(QWidget* parent);
  ~kxFloatSpinboxQt() override;

  QValidator::State validate(QString& input, int& position) const override;
  void stepBy(int steps) override;

  // Clamped to the range.
  void SetValue(float value);
  void SetValueAndNotify(float value);
  // Non-finite bounds become the finite limits; the value is not clamped.
  void SetRange(float first, float second);
  void GetRange(float& bottom, float& top) const;
  float GetValue() const;
  void SetStep(float step);
  void SetText(const QString& text);

signals:
  void ValueChanged();

protected:
  StepEnabled stepEnabled() const override;

private slots:
  void mLineEdit_textChanged(const QString& text);

private:
  void Refresh();

  kxNumberFieldValidator* mValidator;
  QLineEdit* mLineEdit;
  float mValue = 0.0f;
  float mStep = 1.0f;
};
