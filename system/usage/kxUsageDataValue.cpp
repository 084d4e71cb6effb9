/*
 * Holds a usage value as a text and a number side by side, with mIsNumber telling which of the two
 * counts; the constructors leave the other at its default. Assignment builds a fresh value, so it
 * may change the kind. Comparison and addition check first that the kinds agree and otherwise
 * throw before anything is changed.
 */
#include "kxUsageDataValue.h"

#include "kxException.h"

kxUsageDataValue::kxUsageDataValue(const kxString& text) : mText(text)
{
}

kxUsageDataValue::kxUsageDataValue(const char* text) : mText(text)
{
}

kxUsageDataValue::kxUsageDataValue(int32_t number) : mNumber(number), mIsNumber(true)
{
}

kxUsageDataValue& kxUsageDataValue::operator=(const kxString& text)
{
  // Replacing the whole object also clears a number held before and resets mIsNumber.
  return *this = kxUsageDataValue(text);
}

kxUsageDataValue& kxUsageDataValue::operator=(int32_t number)
{
  return *this = kxUsageDataValue(number);
}

const kxString& kxUsageDataValue::GetText() const
{
  return mText;
}

int32_t kxUsageDataValue::GetNumber() const
{
  return mNumber;
}

bool kxUsageDataValue::IsNumber() const
{
  return mIsNumber;
}

bool kxUsageDataValue::operator==(const kxUsageDataValue& other) const
{
  if (mIsNumber != other.mIsNumber)
    throw kxException("kxException", "kxUsageDataValue::operator== incompatible types");
  return mIsNumber ? mNumber == other.mNumber : mText == other.mText;
}

bool kxUsageDataValue::operator<(const kxUsageDataValue& other) const
{
  if (mIsNumber != other.mIsNumber)
    throw kxException("kxException",
                      "kxUsageDataValue::operator< Cannot compare numeric and string values");
  return mIsNumber ? mNumber < other.mNumber : mText < other.mText;
}

kxUsageDataValue& kxUsageDataValue::operator+=(const kxUsageDataValue& other)
{
  if (mIsNumber != other.mIsNumber)
    throw kxException("kxException", "kxUsageDataValue::operator+= incompatible types");
  // Unsigned addition is defined for every input: 2147483647 plus 1 becomes -2147483648.
  if (mIsNumber)
    // Wraps around instead of overflowing.
    mNumber = static_cast<int32_t>(static_cast<uint32_t>(mNumber) + static_cast<uint32_t>(other.mNumber));
  else
    mText += other.mText;
  return *this;
}
