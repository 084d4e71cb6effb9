#include "kxStringConvert.h"

#include <charconv>
#include <iomanip>
#include <locale>
#include <sstream>

namespace
{
template <class T>
kxString WriteNumber(const T& value)
{
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  stream << value;
  return stream.str();
}

kxString WriteFloating(double value, int16_t precision, int generalDigits)
{
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  if (precision < 0)
    stream << std::setprecision(generalDigits) << value;
  else
    stream << std::fixed << std::setprecision(precision) << value;
  return stream.str();
}

// True when the text began with a number of the target's kind.
template <class T>
bool ReadNumber(const kxString& text, T& value)
{
  std::istringstream stream(text);
  stream.imbue(std::locale::classic());
  stream >> value;
  return !stream.fail();
}

// 8-bit targets go through a 32-bit intermediate so that "65" is a number and
// not the character '6'; the low byte is stored whatever was read.
template <class Small, class Wide>
void ReadSmall(const kxString& text, Small& value)
{
  Wide wide = 0;
  ReadNumber(text, wide);
  value = static_cast<Small>(wide);
}
} // namespace

kxString kxToString(bool value)
{
  return value ? "true" : "false";
}

kxString kxToString(int8_t value)
{
  return WriteNumber(static_cast<int32_t>(value));
}

kxString kxToString(uint8_t value)
{
  return WriteNumber(static_cast<uint32_t>(value));
}

kxString kxToString(int16_t value)
{
  return WriteNumber(static_cast<int32_t>(value));
}

kxString kxToString(uint16_t value)
{
  return WriteNumber(static_cast<uint32_t>(value));
}

kxString kxToString(int32_t value)
{
  return WriteNumber(value);
}

kxString kxToString(uint32_t value)
{
  return WriteNumber(value);
}

kxString kxToString(int64_t value)
{
  return WriteNumber(value);
}

kxString kxToString(uint64_t value)
{
  return WriteNumber(value);
}

kxString kxToString(float value, int16_t precision)
{
  return WriteFloating(static_cast<double>(value), precision, 6);
}

kxString kxToString(double value, int16_t precision)
{
  return WriteFloating(value, precision, 15);
}

kxString kxToString(float x, float y, float z, int16_t precision)
{
  return "(" + kxToString(x, precision) + ", " + kxToString(y, precision) + ", " +
         kxToString(z, precision) + ")";
}

kxString kxToShortestString(double value)
{
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return kxString(buffer, result.ptr);
}

kxString kxToString(const kxVector3& value)
{
  return kxToString(value.x, int16_t{3}) + " " + kxToString(value.y, int16_t{3}) + " " +
         kxToString(value.z, int16_t{3});
}

kxString kxToString(const kxString& value)
{
  return value;
}

void kxFromString(const kxString& text, bool& value)
{
  value = text == "true" || text == "1";
}

void kxFromString(const kxString& text, int8_t& value)
{
  ReadSmall<int8_t, int32_t>(text, value);
}

void kxFromString(const kxString& text, uint8_t& value)
{
  ReadSmall<uint8_t, uint32_t>(text, value);
}

void kxFromString(const kxString& text, int16_t& value)
{
  ReadNumber(text, value);
}

void kxFromString(const kxString& text, uint16_t& value)
{
  ReadNumber(text, value);
}

void kxFromString(const kxString& text, int32_t& value)
{
  ReadNumber(text, value);
}

void kxFromString(const kxString& text, uint32_t& value)
{
  ReadNumber(text, value);
}

void kxFromString(const kxString& text, int64_t& value)
{
  ReadNumber(text, value);
}

void kxFromString(const kxString& text, uint64_t& value)
{
  ReadNumber(text, value);
}

void kxFromString(const kxString& text, float& value)
{
  ReadNumber(text, value);
}

void kxFromString(const kxString& text, double& value)
{
  ReadNumber(text, value);
}

void kxFromString(const kxString& text, kxVector3& value)
{
  std::istringstream stream(text);
  stream.imbue(std::locale::classic());
  stream >> value.x;
  if (stream)
    stream >> value.y;
  if (stream)
    stream >> value.z;
}

void kxStringToFloat(const kxString& text, float& value)
{
  float read = 0.0f;
  if (ReadNumber(text, read))
    value = read;
}
