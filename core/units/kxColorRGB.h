#pragma once

#include <cstdint>
#include <vector>

#include "kxString.h"

// A colour of three components, nominally 0..1 (black 0 0 0, white 1 1 1).
struct kxColorRGB
{
  float mRed = 0.0f;
  float mGreen = 0.0f;
  float mBlue = 0.0f;

  bool operator==(const kxColorRGB& other) const;
  bool operator!=(const kxColorRGB& other) const;
};

using kxColorTable = std::vector<kxColorRGB>;

// "red green blue", each in the float form of kxToString with `precision`.
kxString kxToString(const kxColorRGB& color, int16_t precision);
