#include "kxMatrix3.h"

#include "kxStringConvert.h"

namespace
{
kxString RowText(float first, float second, float third)
{
  return "(" + kxToString(first, int16_t{3}) + " " + kxToString(second, int16_t{3}) + " " +
         kxToString(third, int16_t{3}) + ")\n";
}
} // namespace

kxString kxMatrix3::ToString() const
{
  return RowText(m00, m01, m02) + RowText(m10, m11, m12) + RowText(m20, m21, m22);
}

kxString kxToString(const kxMatrix3& matrix)
{
  return matrix.ToString();
}
