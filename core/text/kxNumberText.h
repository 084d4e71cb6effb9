#pragma once

#include <cstdint>

#include "kxString.h"

// Decimals that show `value` with `significantDigits` significant digits.
// Zero, infinity and NaN give `significantDigits`. The exponent comes from the truncated
// logarithm, so an exact negative power of ten (0.01) gets one decimal more.
uint32_t kxGetNumberOfDecimals(float value, uint32_t significantDigits);
uint32_t kxGetNumberOfDecimals(double value, uint32_t significantDigits);

// The nearest of +-1, 2, 5 and 10 times the value's power of ten (an axis
// step); on a tie the smaller step wins, and for negative values the one
// further from zero. Zero, infinity and NaN are returned unchanged.
float kxRoundToNiceStep(float value);
// With `base60` set, the steps suit minutes and seconds: values above 60 are
// rounded in units of 60, and above 10 the steps 1.5, 3 and 6 replace 5.
float kxRoundToNiceStep(float value, bool base60);

// kxToString of the value with the user's decimal point in place of ".".
kxString kxLocaleNumberText(float value, int16_t precision);
kxString kxLocaleNumberText(double value, int16_t precision);
// The same with a given decimal point.
kxString kxLocaleNumberText(float value, int16_t precision, char decimalPoint);
kxString kxLocaleNumberText(double value, int16_t precision, char decimalPoint);

// The decimal point of the user-preferred locale, determined on the first call
// and kept for the rest of the run.
char kxGetUserDecimalPoint();
// The decimal point of the named locale ("" is the user-preferred one); "."
// when the system has no such locale.
char kxGetLocaleDecimalPoint(const kxString& localeName);

// "<tag>\ncontent\n</tag>"; the content is not escaped.
kxString kxWrapXmlElement(kxString content, kxString tagName);
