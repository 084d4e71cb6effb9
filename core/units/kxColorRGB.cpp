#include "kxColorRGB.h"

#include "kxStringConvert.h"

bool kxColorRGB::operator==(const kxColorRGB& other) const
{
  return mRed == other.mRed && mGreen == other.mGreen && mBlue == other.mBlue;
}

bool kxColorRGB::operator!=(const kxColorRGB& other) const
{
  return !(*this == other);
}

kxString kxToString(const kxColorRGB& color, int16_t precision)
{
  return kxToString(color.mRed, precision) + " " + kxToString(color.mGreen, precision) + " " +
         kxToString(color.mBlue, precision);
}
