/*
 * Converts metadata numbers independently of the process locale and reports bad input through the
 * returned value, not by an exception.
 */
#include "kxMetadataNumbers.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

bool kxParseCount(const std::string& text, uint64_t& value)
{
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  uint64_t result = 0;
  // Works on a local so that a failure leaves `value` untouched; 18446744073709551616, one past
  // the maximum, fails when its last digit is added.
  for (char digit : text)
    if (__builtin_mul_overflow(result, 10u, &result) ||
        __builtin_add_overflow(result, uint64_t(digit - '0'), &result))
      return false;
  value = result;
  return true;
}

double kxParseMeasure(const std::string& text)
{
  std::istringstream stream(text);
  stream.imbue(std::locale::classic());
  double value = 0;
  if (!(stream >> value) || !std::isfinite(value))
    return 0;
  return value;
}

double kxWidenFloat(float value)
{
  char text[64];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
  double wide = value;
  std::from_chars(text, written.ptr, wide);
  return wide;
}
