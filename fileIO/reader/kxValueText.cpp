/*
 * Converts flags, numbers and lists between their values and the blank-separated text kept in
 * parameter sections. Each reader starts from 0 and lets the stream conversion fill it in, so
 * callers get a number without checking for errors.
 */
#include "kxValueText.h"

#include "kxContainerConvert.h"
#include "kxStringConvert.h"
#include "kxStringTools.h"

bool kxStringToBool(const kxString& text)
{
  return text == "true" || text == "1";
}

void kxStringToBool(const kxString& text, bool& value)
{
  value = kxStringToBool(text);
}

uint64_t kxStringToUInt64(const kxString& text)
{
  uint64_t value = 0;
  kxFromString(text, value);
  return value;
}

float kxStringToFloat(const kxString& text)
{
  float value = 0.0f;
  kxFromString(text, value);
  return value;
}

namespace
{
// Each piece gets its own zero, so an unreadable piece cannot take over its neighbour's number.
// Every piece yields one entry, which keeps positions aligned with a parallel list: "3 x 5" gives
// 3, 0, 5.
template <class T>
std::vector<T> ParseList(const kxString& text)
{
  std::vector<T> values;
  for (const kxString& piece : kxSplit(text, " "))
  {
    T value = 0;
    kxFromString(piece, value);
    values.push_back(value);
  }
  return values;
}
} // namespace

std::vector<int32_t> kxParseIntList(const kxString& text)
{
  return ParseList<int32_t>(text);
}

std::vector<uint64_t> kxParseUInt64List(const kxString& text)
{
  return ParseList<uint64_t>(text);
}

kxString kxJoinIntVector(const std::vector<int32_t>& values)
{
  return kxToString(values.begin(), values.end(), " ");
}

kxString kxJoinUInt64Vector(const std::vector<uint64_t>& values)
{
  return kxToString(values.begin(), values.end(), " ");
}

kxString kxVector3ToString(double x, double y, double z)
{
  return kxToShortestString(x) + " " + kxToShortestString(y) + " " + kxToShortestString(z);
}
