#include "kxFloatSpinboxQt.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QLineEdit>

#include "kxQtNumberField.h"

namespace
{
constexpr float kLowest = std::numeric_limits<float>::lowest();
constexpr float kHighest = std::numeric_limits<float>::max();
} // namespace

kxFloatSpinboxQt::kxFloatSpinboxQt(QWidget* parent)
  : QAbstractSpinBox(parent), mValidator(new kxNumberFieldValidator(nullptr)), mLineEdit(lineEdit())
{
  connect(mLineEdit, SIGNAL(textEdited(QString)), this, SLOT(mLineEdit_textChanged(QString)));
  Refresh();
}

kxFloatSpinboxQt::~kxFloatSpinboxQt()
{
  delete mValidator;
}

QValidator::State kxFloatSpinboxQt::validate(QString& input, int& position) const
{
  return mValidator->validate(input, position);
}

void kxFloatSpinboxQt::stepBy(int steps)
{
  mValue = static_cast<float>(
    std::clamp(static_cast<double>(mValue) + steps * mStep, mValidator->bottom(), mValidator->top()));
  Refresh();
  emit editingFinished();
}

kxFloatSpinboxQt::StepEnabled kxFloatSpinboxQt::stepEnabled() const
{
  if (mValue >= mValidator->top())
    return StepDownEnabled;
  if (mValue <= mValidator->bottom())
    return StepUpEnabled;
  return StepUpEnabled | StepDownEnabled;
}

void kxFloatSpinboxQt::SetValue(float value)
{
  mValue =
    static_cast<float>(std::clamp(static_cast<double>(value), mValidator->bottom(), mValidator->top()));
  Refresh();
}

void kxFloatSpinboxQt::SetValueAndNotify(float value)
{
  SetValue(value);
  emit editingFinished();
}

void kxFloatSpinboxQt::SetRange(float first, float second)
{
  if (!std::isfinite(first))
    first = first > 0 ? kHighest : kLowest;
  if (!std::isfinite(second))
    second = second > 0 ? kHighest : kLowest;
  mValidator->setRange(std::min(first, second), std::max(first, second), 20);
  Refresh();
}

void kxFloatSpinboxQt::GetRange(float& bottom, float& top) const
{
  bottom = static_cast<float>(mValidator->bottom());
  top = static_cast<float>(mValidator->top());
}

float kxFloatSpinboxQt::GetValue() const
{
  return mValue;
}

void kxFloatSpinboxQt::SetStep(float step)
{
  mStep = step;
}

void kxFloatSpinboxQt::SetText(const QString& text)
{
  mLineEdit->setText(text);
}

void kxFloatSpinboxQt::Refresh()
{
  const QString text = kxFormatNumberField(mValue, 0, mValidator->locale());
  mLineEdit->setText(text);
  mLineEdit_textChanged(text);
}

void kxFloatSpinboxQt::mLineEdit_textChanged(const QString&)
{
  const bool acceptable = hasAcceptableInput();
  if (acceptable)
    mValue = static_cast<float>(mValidator->ToDouble(text()));
  setStyleSheet(kxNumberFieldStyleSheet("QAbstractSpinBox", acceptable));
}
