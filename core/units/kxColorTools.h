#pragma once

#include <cstdint>

#include "kxColorRGB.h"
#include "kxString.h"

// A component as two upper-case hexadecimal digits of component * 255
// (truncated); components outside 0..1 are clamped, NaN counts as 0.
kxString kxColorComponentToHex(float component);
// The hexadecimal number divided by 255, clamped to 0..1; text that is no
// hexadecimal number gives 0.
float kxHexToColorComponent(const kxString& text);

// Black on light colours, white on dark ones (by luminance above 0.5).
kxColorRGB kxGetContrastColor(const kxColorRGB& color);

// Hue in degrees 0..360, saturation and value 0..1.
void kxRgbToHsv(const kxColorRGB& color, float& hue, float& saturation, float& value);
// Leaves `color` as it was when the hue lies outside 0..360 (360 counts as 0).
void kxHsvToRgb(float hue, float saturation, float value, kxColorRGB& color);
// White when the hue lies outside 0..360.
kxColorRGB kxHsvToRgb(float hue, float saturation, float value);

// The colour with doubled (at most 1) or halved saturation.
kxColorRGB kxGetSaturatedColor(const kxColorRGB& color);
kxColorRGB kxGetDesaturatedColor(const kxColorRGB& color);

// Components drawn from the runtime's pseudo-random generator, each in 0..1.
kxColorRGB kxGetRandomColor();
// Hue, saturation and value moved at random by up to half of `amount` (of the
// full hue circle, and of 0..1 for saturation and value).
kxColorRGB kxGetRandomVariation(const kxColorRGB& color, float amount);

// CIE conversions with sRGB primaries and the D65 white point.
void kxRgbToXyz(const kxColorRGB& color, double& x, double& y, double& z);
void kxXyzToLab(double x, double y, double z, double& lightness, double& a, double& b);
void kxRgbToLab(const kxColorRGB& color, double& lightness, double& a, double& b);
void kxRgbToLch(const kxColorRGB& color, double& lightness, double& chroma, double& hue);
// Radius and angle in degrees; the angle lies in (0, 360], so 0 becomes 360.
void kxToPolar(double x, double y, double& radius, double& angleDegrees);
// The CIE 1976 colour difference.
float kxGetLabDistance(const kxColorRGB& first, const kxColorRGB& second);

// Twenty well distinguishable colours.
const kxColorTable& kxGetDefaultPalette();

// Cubic mapping between a slider position in 0..count and a fraction 0..1.
float kxCubicFraction(uint32_t position, uint32_t count);
uint32_t kxCubicPosition(float fraction, uint32_t count);
