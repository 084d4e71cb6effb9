#include "kxNumberText.h"

#include <cmath>
#include <limits>
#include <locale>
#include <stdexcept>
#include <vector>

#include "kxStringConvert.h"
#include "kxStringTools.h"

namespace
{
// Decimal exponent from the truncated logarithm, one less below 1.
template <class T>
int32_t DecimalExponent(T absoluteValue)
{
  auto exponent = static_cast<int32_t>(std::log10(absoluteValue));
  if (absoluteValue < T(1))
    --exponent;
  return exponent;
}

template <class T>
uint32_t NumberOfDecimals(T value, uint32_t significantDigits)
{
  // Infinity and NaN have no exponent (and would overflow the cast).
  if (value == T(0) || !std::isfinite(value))
    return significantDigits;
  int64_t decimals = static_cast<int64_t>(significantDigits) - 1 - DecimalExponent(std::fabs(value));
  return decimals > 0 ? static_cast<uint32_t>(decimals) : 0;
}

// Earlier candidates win ties: only a strictly smaller distance replaces them.
float NearestStep(float value, float power, const std::vector<float>& candidates)
{
  float bestDistance = std::numeric_limits<float>::max();
  float best = 0.0f;
  for (float candidate : candidates)
  {
    float distance = std::fabs(power * candidate - value);
    if (distance < bestDistance)
    {
      bestDistance = distance;
      best = candidate;
    }
  }
  return power * best;
}

float PowerOfTen(float absoluteValue)
{
  return std::pow(10.0f, static_cast<float>(DecimalExponent(absoluteValue)));
}

kxString WithDecimalPoint(const kxString& text, char decimalPoint)
{
  if (decimalPoint == '.')
    return text;
  return kxReplaceAll(text, ".", kxString(1, decimalPoint));
}
} // namespace

uint32_t kxGetNumberOfDecimals(float value, uint32_t significantDigits)
{
  return NumberOfDecimals(value, significantDigits);
}

uint32_t kxGetNumberOfDecimals(double value, uint32_t significantDigits)
{
  return NumberOfDecimals(value, significantDigits);
}

float kxRoundToNiceStep(float value)
{
  if (value == 0.0f || !std::isfinite(value))
    return value;
  return NearestStep(value, PowerOfTen(std::fabs(value)), {-10, -5, -2, -1, 1, 2, 5, 10});
}

float kxRoundToNiceStep(float value, bool base60)
{
  if (!base60)
    return kxRoundToNiceStep(value);
  if (value == 0.0f || !std::isfinite(value))
    return value;
  float scale = 1.0f;
  if (std::fabs(value) > 60.0f)
  {
    value /= 60.0f;
    scale = 60.0f;
  }
  float absoluteValue = std::fabs(value);
  std::vector<float> candidates;
  if (absoluteValue > 10.0f)
    candidates = {-10, -6, -3, -2, -1.5f, -1, 1, 1.5f, 2, 3, 6, 10};
  else
    candidates = {-10, -5, -2, -1, 1, 2, 5, 10};
  return NearestStep(value, PowerOfTen(absoluteValue), candidates) * scale;
}

kxString kxLocaleNumberText(float value, int16_t precision)
{
  return kxLocaleNumberText(value, precision, kxGetUserDecimalPoint());
}

kxString kxLocaleNumberText(double value, int16_t precision)
{
  return kxLocaleNumberText(value, precision, kxGetUserDecimalPoint());
}

kxString kxLocaleNumberText(float value, int16_t precision, char decimalPoint)
{
  return WithDecimalPoint(kxToString(value, precision), decimalPoint);
}

kxString kxLocaleNumberText(double value, int16_t precision, char decimalPoint)
{
  return WithDecimalPoint(kxToString(value, precision), decimalPoint);
}

char kxGetUserDecimalPoint()
{
  static const char decimalPoint = kxGetLocaleDecimalPoint("");
  return decimalPoint;
}

char kxGetLocaleDecimalPoint(const kxString& localeName)
{
  try
  {
    return std::use_facet<std::numpunct<char>>(std::locale(localeName)).decimal_point();
  }
  catch (const std::runtime_error&)
  {
    // The environment names a locale that is not installed.
    return '.';
  }
}

kxString kxWrapXmlElement(kxString content, kxString tagName)
{
  return "<" + tagName + ">\n" + content + "\n</" + tagName + ">";
}
