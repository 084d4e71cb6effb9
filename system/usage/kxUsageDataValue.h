#pragma once

#include <cstdint>

#include "kxString.h"

// One usage value: a text or a 32-bit number. Values of the two kinds do not
// mix: comparing or adding them throws kxException.
class kxUsageDataValue
{
public:
  kxUsageDataValue(const kxString& text);
  kxUsageDataValue(const char* text);
  kxUsageDataValue(int32_t number);

  kxUsageDataValue& operator=(const kxString& text);
  kxUsageDataValue& operator=(int32_t number);

  // Empty for a number.
  const kxString& GetText() const;
  // 0 for a text.
  int32_t GetNumber() const;
  bool IsNumber() const;

  bool operator==(const kxUsageDataValue& other) const;
  // Numbers by value, texts byte by byte.
  bool operator<(const kxUsageDataValue& other) const;
  // Numbers add, texts are appended.
  kxUsageDataValue& operator+=(const kxUsageDataValue& other);

private:
  kxString mText;
  int32_t mNumber = 0;
  bool mIsNumber = false;
};
