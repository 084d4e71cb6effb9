#include "kxApplicationUnitImpl.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "kxNumberText.h"
#include "kxStringConvert.h"
#include "kxStringTools.h"

namespace
{
const int32_t kMicrometre = 2;
const int32_t kSecond = 3;
const int32_t kMicrosecond = 5;
const char* const kMicrometreText = "\xC2\xB5m";
const char* const kMicrosecondText = "\xC2\xB5s";
const char* const kDegreeText = "\xC2\xB0";

// Decimals allowed when no digit may be finer than 10^resolution.
int16_t LimitDecimals(int32_t decimals, int16_t resolution)
{
  return static_cast<int16_t>(std::min(std::max(decimals, 0), std::max(-resolution, 0)));
}

int32_t FloorLog10(float absoluteValue)
{
  return static_cast<int32_t>(std::floor(std::log10(absoluteValue)));
}

// `value` of `kind` moved to a length unit `lengthSteps` steps of 1000 finer
// (negative: coarser) and with times multiplied by `timeFactor` and rates
// (per time) by `rateFactor`.
float Scale(float value, int32_t kind, int32_t lengthSteps, float timeFactor, float rateFactor)
{
  float factor = 1.0f;
  int32_t exponent = lengthSteps;
  switch (kind)
  {
  case eQuantityKindNone:
  case eQuantityKindCount:
  case eQuantityKindAngle:
  case eQuantityKindPercent:
    return value;
  case eQuantityKindArea:
    exponent = 2 * lengthSteps;
    break;
  case eQuantityKindVolume:
    exponent = 3 * lengthSteps;
    break;
  case eQuantityKindTime:
    exponent = 0;
    factor = timeFactor;
    break;
  case eQuantityKindSpeed:
    factor = rateFactor;
    break;
  case eQuantityKindAcceleration:
    factor = rateFactor * rateFactor;
    break;
  case eQuantityKindPerTenLengths:
  case eQuantityKindPerLength:
    exponent = -lengthSteps;
    break;
  default:
    // Lengths and every unknown kind.
    break;
  }
  return std::pow(10.0f, static_cast<float>(3 * exponent)) * value * factor;
}

template <class Convert>
kxVector3 ConvertEach(const kxVector3& value, Convert convert)
{
  kxVector3 result;
  result.x = convert(value.x);
  result.y = convert(value.y);
  result.z = convert(value.z);
  return result;
}
} // namespace

kxApplicationUnitImpl::kxApplicationUnitImpl() : mSecondsPerTimeUnit(7)
{
  // The first pair inserted gives the fallback name of an unknown index.
  mLengthUnits.Insert(0, "m");
  mLengthUnits.Insert(1, "mm");
  mLengthUnits.Insert(2, "um");
  mLengthUnits.Insert(3, "nm");
  mTimeUnits.Insert(6, "ns");
  mTimeUnits.Insert(5, "us");
  mTimeUnits.Insert(4, "ms");
  mTimeUnits.Insert(3, "s");
  mTimeUnits.Insert(2, "min");
  mTimeUnits.Insert(1, "h");
  mTimeUnits.Insert(0, "d");
  mSecondsPerTimeUnit[3] = 1.0f;
  mSecondsPerTimeUnit[4] = 0.001f;
  mSecondsPerTimeUnit[5] = 0.000001f;
  mSecondsPerTimeUnit[6] = 0.000000001f;
  mSecondsPerTimeUnit[2] = mSecondsPerTimeUnit[3] * 60.0f;
  mSecondsPerTimeUnit[1] = mSecondsPerTimeUnit[2] * 60.0f;
  mSecondsPerTimeUnit[0] = mSecondsPerTimeUnit[1] * 24.0f;
}

kxApplicationUnitImpl::~kxApplicationUnitImpl() = default;

kxSubject* kxApplicationUnitImpl::GetSubject()
{
  return &mSubject;
}

kxString kxApplicationUnitImpl::GetLengthUnitName() const
{
  return mLengthUnits.GetB(mDisplayLengthUnit);
}

kxString kxApplicationUnitImpl::GetTimeUnitName() const
{
  return mTimeUnits.GetB(mDisplayTimeUnit);
}

kxString kxApplicationUnitImpl::GetInternalLengthUnitName() const
{
  return mLengthUnits.GetB(mInternalLengthUnit);
}

std::vector<kxString> kxApplicationUnitImpl::GetLengthUnitNames() const
{
  std::vector<kxString> names;
  for (const auto& unit : mLengthUnits)
    names.push_back(unit.second);
  return names;
}

std::vector<kxString> kxApplicationUnitImpl::GetTimeUnitNames() const
{
  std::vector<kxString> names;
  for (const auto& unit : mTimeUnits)
    names.push_back(unit.second);
  return names;
}

void kxApplicationUnitImpl::SetDisplayUnits(const kxString& lengthUnit, const kxString& timeUnit)
{
  const int32_t oldLength = mDisplayLengthUnit;
  const int32_t oldTime = mDisplayTimeUnit;
  mLengthUnits.GetA(lengthUnit, mDisplayLengthUnit);
  mTimeUnits.GetA(timeUnit, mDisplayTimeUnit);
  // Unknown names change nothing and so tell nobody.
  if (mDisplayLengthUnit != oldLength || mDisplayTimeUnit != oldTime)
    mSubject.Notify(nullptr);
}

void kxApplicationUnitImpl::SetInternalLengthUnit(const kxString& lengthUnit)
{
  const int32_t oldLength = mInternalLengthUnit;
  mLengthUnits.GetA(lengthUnit, mInternalLengthUnit);
  if (mInternalLengthUnit != oldLength)
    mSubject.Notify(nullptr);
}

void kxApplicationUnitImpl::SetPrecision(int16_t significantDigits)
{
  const int16_t clamped = std::min<int16_t>(std::max<int16_t>(significantDigits, 3), 6);
  if (clamped == mPrecision)
    return;
  mPrecision = clamped;
  mSubject.Notify(nullptr);
}

float kxApplicationUnitImpl::Convert(const kxString& fromLength, const kxString& toLength,
                                     const kxString& timeUnit, float value, int32_t kind) const
{
  int32_t from = kMicrometre;
  int32_t to = kMicrometre;
  int32_t time = kSecond;
  mLengthUnits.GetA(fromLength, from);
  mLengthUnits.GetA(toLength, to);
  mTimeUnits.GetA(timeUnit, time);
  if (from == to && time == kSecond)
    return value;
  const float seconds = mSecondsPerTimeUnit[time];
  return Scale(value, kind, to - from, 1.0f / seconds, seconds);
}

bool kxApplicationUnitImpl::IsRegistered(uint64_t kind) const
{
  return kind >= mFirstRegisteredKind;
}

float kxApplicationUnitImpl::FromInternal(float value, uint64_t kind) const
{
  if (IsRegistered(kind))
    return value;
  return FromInternal(value, static_cast<kxQuantityKind>(kind));
}

float kxApplicationUnitImpl::FromInternal(float value, kxQuantityKind kind) const
{
  return Convert(GetInternalLengthUnitName(), GetLengthUnitName(), GetTimeUnitName(), value, kind);
}

kxVector3 kxApplicationUnitImpl::FromInternal(const kxVector3& value, uint64_t kind) const
{
  return ConvertEach(
    value, [&](float component) { return FromInternal(component, kind); });
}

kxVector3 kxApplicationUnitImpl::FromInternal(const kxVector3& value, kxQuantityKind kind) const
{
  return ConvertEach(
    value, [&](float component) { return FromInternal(component, kind); });
}

float kxApplicationUnitImpl::ToInternal(float value, uint64_t kind) const
{
  if (IsRegistered(kind))
    return value;
  return ToInternal(value, static_cast<kxQuantityKind>(kind));
}

float kxApplicationUnitImpl::ToInternal(float value, kxQuantityKind kind) const
{
  return ToInternal(value, kind, mDisplayLengthUnit, mDisplayTimeUnit);
}

kxVector3 kxApplicationUnitImpl::ToInternal(const kxVector3& value, uint64_t kind) const
{
  return ConvertEach(
    value, [&](float component) { return ToInternal(component, kind); });
}

kxVector3 kxApplicationUnitImpl::ToInternal(const kxVector3& value, kxQuantityKind kind) const
{
  return ConvertEach(
    value, [&](float component) { return ToInternal(component, kind); });
}

float kxApplicationUnitImpl::ToInternal(float value, const kxString& unitText)
{
  // A text names the units its kind depends on, so the starting indexes
  // (the internal units) never reach the result.
  int32_t length = mInternalLengthUnit;
  int32_t time = kSecond;
  const uint64_t kind = ParseUnitText(unitText, length, time);
  if (IsRegistered(kind))
    return value;
  return ToInternal(value, static_cast<kxQuantityKind>(kind), length, time);
}

float kxApplicationUnitImpl::ToInternal(float value, kxQuantityKind kind, int32_t lengthIndex,
                                        int32_t timeIndex) const
{
  if (lengthIndex == mInternalLengthUnit && timeIndex == kSecond)
    return value;
  const float seconds = mSecondsPerTimeUnit[timeIndex];
  return Scale(value, kind, mInternalLengthUnit - lengthIndex, seconds, 1.0f / seconds);
}

kxString kxApplicationUnitImpl::GetUnitText(int32_t kind, bool microSign) const
{
  const kxString length =
    microSign && mDisplayLengthUnit == kMicrometre ? kMicrometreText : GetLengthUnitName();
  const kxString time =
    microSign && mDisplayTimeUnit == kMicrosecond ? kMicrosecondText : GetTimeUnitName();
  switch (kind)
  {
  case eQuantityKindLength:
    return length;
  case eQuantityKindArea:
    return length + "^2";
  case eQuantityKindVolume:
    return length + "^3";
  case eQuantityKindTime:
    return time;
  case eQuantityKindSpeed:
    return length + "/" + time;
  case eQuantityKindAcceleration:
    return length + "/" + time + "^2";
  case eQuantityKindAngle:
    return kDegreeText;
  case eQuantityKindPercent:
    return "%";
  case eQuantityKindPerTenLengths:
    return "1/10" + length;
  case eQuantityKindPerLength:
    return "1/" + length;
  default:
    return kxString();
  }
}

kxString kxApplicationUnitImpl::GetQuantityUnitText(uint64_t kind, bool microSign) const
{
  if (!IsRegistered(kind))
    return GetUnitText(static_cast<int32_t>(kind), microSign);
  if (!mRegisteredKinds.HasA(kind))
    return "error";
  return mRegisteredKinds.GetB(kind);
}

kxString kxApplicationUnitImpl::FormatValue(float value, uint64_t kind) const
{
  return FormatValue(value, kind, false, 0);
}

kxString kxApplicationUnitImpl::FormatValue(float value, uint64_t kind, int16_t resolution) const
{
  return FormatValue(value, kind, true, resolution);
}

kxString kxApplicationUnitImpl::FormatInternalValue(float value, uint64_t kind) const
{
  return FormatValue(FromInternal(value, kind), kind);
}

kxString kxApplicationUnitImpl::FormatValue(float value, uint64_t kind, bool limited,
                                            int16_t resolution) const
{
  // NaN has no digits and no exponent; it gets the text of the infinities.
  if (!std::isfinite(value))
    return "NaN";
  const float absoluteValue = std::fabs(value);
  if (kind == eQuantityKindCount && absoluteValue < 1000000.0f)
  {
    const float rounded = value >= 0.0f ? value + 0.5f : value - 0.5f;
    return kxToString(static_cast<int32_t>(rounded));
  }
  if (value == 0.0f || value == 1.0f)
  {
    const int32_t decimals = mPrecision - 1;
    // A negative zero, also one left by rounding a tiny negative value, shows
    // without its sign.
    return kxLocaleNumberText(std::fabs(value), limited ? LimitDecimals(decimals, resolution)
                                                        : static_cast<int16_t>(decimals));
  }
  const int32_t exponent = FloorLog10(absoluteValue);
  if (exponent >= -3 && exponent <= 3)
  {
    int32_t decimals = mPrecision - exponent - 1;
    if (limited)
      decimals = LimitDecimals(decimals, resolution);
    // Four digits at three significant ones: the whole number, rounded down.
    if (exponent == 3 && mPrecision == 3)
      return kxToString(std::floor(value), 0);
    float rounded = 0.0f;
    kxFromString(kxToString(value, static_cast<int16_t>(decimals)), rounded);
    if (rounded != 0.0f && FloorLog10(std::fabs(rounded)) == exponent)
      return kxLocaleNumberText(value, static_cast<int16_t>(decimals));
    // Rounding reached the next power of ten (999.6 to 1000) or zero: the
    // rounded value needs other decimals.
    return FormatValue(rounded, kind, limited, resolution);
  }
  const float mantissa = value / std::pow(10.0f, static_cast<float>(exponent));
  int32_t decimals = mPrecision - FloorLog10(std::fabs(mantissa)) - 1;
  if (limited)
    decimals = std::min(std::max(decimals, 0), std::max(exponent - resolution, 0));
  return kxLocaleNumberText(mantissa, static_cast<int16_t>(decimals)) + "e" + kxToString(exponent);
}

int16_t kxApplicationUnitImpl::GetLastDigitExponent(float value) const
{
  // Infinities and NaN have no digits either.
  if (value == 0.0f || value == 1.0f || !std::isfinite(value))
    return 0;
  const int32_t exponent = FloorLog10(std::fabs(value));
  const float mantissa = value / std::pow(10.0f, static_cast<float>(exponent));
  float rounded = 0.0f;
  kxFromString(kxToString(mantissa, static_cast<int16_t>(mPrecision - 1)), rounded);
  const int32_t first = FloorLog10(std::fabs(rounded));
  const int32_t end = mPrecision - first - 1;
  int32_t last = end;
  for (int32_t shift = -first; shift < end; ++shift)
  {
    const float scaled = rounded * std::pow(10.0f, static_cast<float>(shift));
    if (std::fabs(std::ceil(scaled) - scaled) <= 1.1920929e-7f)
    {
      last = shift;
      break;
    }
  }
  return static_cast<int16_t>(exponent - last);
}

uint64_t kxApplicationUnitImpl::ParseUnitText(const kxString& unitText)
{
  int32_t length = mInternalLengthUnit;
  int32_t time = kSecond;
  return ParseUnitText(unitText, length, time);
}

uint64_t kxApplicationUnitImpl::ParseUnitText(const kxString& unitText, int32_t& lengthIndex,
                                              int32_t& timeIndex)
{
  if (unitText.empty())
    return eQuantityKindNone;
  if (unitText == kDegreeText)
    return eQuantityKindAngle;
  if (unitText == "%")
    return eQuantityKindPercent;
  const kxStringList slashPieces = kxSplit(unitText, "/");
  const kxStringList caretPieces = kxSplit(unitText, "^");
  if (slashPieces.size() == 1)
  {
    if (caretPieces.size() == 1)
    {
      if (mLengthUnits.HasB(unitText))
      {
        lengthIndex = mLengthUnits.GetA(unitText);
        return eQuantityKindLength;
      }
      if (mTimeUnits.HasB(unitText))
      {
        timeIndex = mTimeUnits.GetA(unitText);
        return eQuantityKindTime;
      }
    }
    else if (caretPieces.size() >= 2 && mLengthUnits.HasB(caretPieces[0]))
    {
      // Stored even when the power turns out to be unknown.
      lengthIndex = mLengthUnits.GetA(caretPieces[0]);
      if (caretPieces[1] == "2")
        return eQuantityKindArea;
      if (caretPieces[1] == "3")
        return eQuantityKindVolume;
    }
  }
  else if (slashPieces.size() > 1)
  {
    const kxString& numerator = slashPieces[0];
    const kxString& denominator = slashPieces[1];
    if (caretPieces.size() == 1)
    {
      if (numerator == "1")
      {
        if (mLengthUnits.HasB(denominator))
        {
          lengthIndex = mLengthUnits.GetA(denominator);
          return eQuantityKindPerLength;
        }
        // '1/10um': the length name from the fifth character on.
        const kxString tenLengths = unitText.size() > 4 ? unitText.substr(4) : kxString();
        if (denominator.compare(0, 1, "1") == 0 && mLengthUnits.HasB(tenLengths))
        {
          lengthIndex = mLengthUnits.GetA(tenLengths);
          return eQuantityKindPerTenLengths;
        }
      }
      if (slashPieces.size() == 2 && mLengthUnits.HasB(numerator) && mTimeUnits.HasB(denominator))
      {
        lengthIndex = mLengthUnits.GetA(numerator);
        timeIndex = mTimeUnits.GetA(denominator);
        return eQuantityKindSpeed;
      }
    }
    const kxStringList timePieces = kxSplit(denominator, "^");
    if (mLengthUnits.HasB(numerator) && timePieces.size() == 2 && mTimeUnits.HasB(timePieces[0]) &&
        timePieces[1] == "2")
    {
      lengthIndex = mLengthUnits.GetA(numerator);
      timeIndex = mTimeUnits.GetA(timePieces[0]);
      return eQuantityKindAcceleration;
    }
  }
  if (mRegisteredKinds.HasB(unitText))
    return mRegisteredKinds.GetA(unitText);
  const auto registered =
    static_cast<uint64_t>(std::distance(mRegisteredKinds.begin(), mRegisteredKinds.end()));
  const uint64_t kind = mFirstRegisteredKind + registered;
  mRegisteredKinds.InsertAB(kind, unitText);
  return kind;
}
