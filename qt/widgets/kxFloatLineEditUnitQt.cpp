#include "kxFloatLineEditUnitQt.h"

#include <cmath>
#include <limits>

#include "kxApplicationUnit.h"
#include "kxQtNumberField.h"
#include "kxSubject.h"

namespace
{
constexpr float kLowest = std::numeric_limits<float>::lowest();
constexpr float kHighest = std::numeric_limits<float>::max();
} // namespace

kxFloatLineEditUnitQt::kxFloatLineEditUnitQt(QWidget* parent)
  : QWidget(parent), mMinimum(kLowest), mMaximum(kHighest), mValidator(new kxNumberFieldValidator(this))
{
  mForm.setupUi(this);
  setFocusProxy(mForm.mValueLineEdit);
  kxApplicationUnit::GetInstance().GetSubject()->Attach(this);
  mLocale = mValidator->locale();
  mForm.mValueLineEdit->setValidator(mValidator);
  UpdateDisplay();
}

kxFloatLineEditUnitQt::~kxFloatLineEditUnitQt()
{
  mForm.mValueLineEdit->setValidator(nullptr);
  delete mValidator;
  DetachAll();
}

float kxFloatLineEditUnitQt::GetValue() const
{
  return mValue;
}

void kxFloatLineEditUnitQt::SetValue(float value, uint64_t unitKind)
{
  mValue = value;
  mUnitKind = unitKind;
  UpdateDisplay();
}

void kxFloatLineEditUnitQt::SetValueAndNotify(float value, uint64_t unitKind)
{
  SetValue(value, unitKind);
  emit ValueChanged();
}

uint64_t kxFloatLineEditUnitQt::GetUnitKind() const
{
  return mUnitKind;
}

void kxFloatLineEditUnitQt::SetRange(float first, float second)
{
  mMinimum = std::min(first, second);
  mMaximum = std::max(first, second);
  UpdateDisplay();
}

void kxFloatLineEditUnitQt::SetMinimum(float minimum)
{
  if (minimum < mMaximum)
    mMinimum = minimum;
  else
  {
    mMinimum = mMaximum;
    mMaximum = minimum;
  }
  UpdateDisplay();
}

void kxFloatLineEditUnitQt::SetMaximum(float maximum)
{
  if (maximum > mMinimum)
    mMaximum = maximum;
  else
  {
    mMaximum = mMinimum;
    mMinimum = maximum;
  }
  UpdateDisplay();
}

void kxFloatLineEditUnitQt::SetUnitVisible(bool visible)
{
  if (visible == mShowUnit)
    return;
  mShowUnit = visible;
  UpdateDisplay();
}

void kxFloatLineEditUnitQt::SetZeroShownEmpty(bool empty)
{
  if (empty == mZeroShownEmpty)
    return;
  mZeroShownEmpty = empty;
  UpdateDisplay();
}

void kxFloatLineEditUnitQt::UpdateDisplay()
{
  const kxApplicationUnit& units = kxApplicationUnit::GetInstance();
  float bottom = units.FromInternal(mMinimum, mUnitKind);
  float top = units.FromInternal(mMaximum, mUnitKind);
  if (!std::isfinite(bottom))
    bottom = kLowest;
  if (!std::isfinite(top))
    top = kHighest;
  mValidator->setBottom(bottom);
  mValidator->setTop(top);
  mForm.mUnitLabel->setText(QString::fromStdString(units.GetQuantityUnitText(mUnitKind, true)));
  mForm.mUnitLabel->setVisible(mUnitKind != 0 && mShowUnit);
  mForm.mValueLineEdit->setText(mZeroShownEmpty && mValue == 0.0f ? QString() : FormatDisplayValue());
  UpdateValidityStyle();
}

bool kxFloatLineEditUnitQt::UpdateValidityStyle()
{
  const bool unknown = mZeroShownEmpty && mValue == 0.0f && mForm.mValueLineEdit->text().isEmpty();
  const bool acceptable = unknown || mForm.mValueLineEdit->hasAcceptableInput();
  mForm.mValueLineEdit->setStyleSheet(kxNumberFieldStyleSheet("QLineEdit", acceptable));
  return acceptable;
}

const QLocale& kxFloatLineEditUnitQt::GetLocale() const
{
  return mLocale;
}

void kxFloatLineEditUnitQt::OnUpdate(kxSubject* subject)
{
  if (subject == kxApplicationUnit::GetInstance().GetSubject())
    UpdateDisplay();
}

void kxFloatLineEditUnitQt::on_mValueLineEdit_editingFinished()
{
  if (!mForm.mValueLineEdit->isModified())
    return;
  const float typed = static_cast<float>(mValidator->ToDouble(mForm.mValueLineEdit->text()));
  mValue = kxApplicationUnit::GetInstance().ToInternal(typed, mUnitKind);
  UpdateDisplay();
  emit ValueChanged();
}

void kxFloatLineEditUnitQt::on_mValueLineEdit_textEdited(const QString& text)
{
  if (!UpdateValidityStyle())
    return;
  const float typed = static_cast<float>(mValidator->ToDouble(text));
  emit TextEdited(kxApplicationUnit::GetInstance().ToInternal(typed, mUnitKind));
}

QString kxFloatLineEditUnitQt::FormatDisplayValue() const
{
  const kxApplicationUnit& units = kxApplicationUnit::GetInstance();
  return kxFormatNumberField(units.FromInternal(mValue, mUnitKind), mUnitKind, mLocale);
}
