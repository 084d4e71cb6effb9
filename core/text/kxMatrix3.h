#pragma once

#include "kxString.h"

// A 3x3 float matrix, elements in row order.
struct kxMatrix3
{
  float m00 = 0.0f;
  float m01 = 0.0f;
  float m02 = 0.0f;
  float m10 = 0.0f;
  float m11 = 0.0f;
  float m12 = 0.0f;
  float m20 = 0.0f;
  float m21 = 0.0f;
  float m22 = 0.0f;

  // One line "(a b c)\n" per row, 3 decimals each; the last line ends with a
  // line feed too.
  kxString ToString() const;
};

kxString kxToString(const kxMatrix3& matrix);
