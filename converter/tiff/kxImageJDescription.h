#pragma once

#include <cstdint>
#include <string>

// The "key=value" lines of an ImageJ ImageDescription that describe the
// stack and its calibration.
struct kxImageJDescription
{
  // False when the text does not start with "ImageJ=".
  bool mValid = false;
  uint64_t mImages = 1;
  uint64_t mChannels = 1;
  uint64_t mSlices = 1;
  uint64_t mFrames = 1;
  bool mHasUnit = false;
  std::string mUnit;
  // 0 when absent or not a number.
  double mSpacing = 0;
  double mFrameInterval = 0;

  static kxImageJDescription Parse(const std::string& text);
};
