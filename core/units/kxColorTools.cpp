#include "kxColorTools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace
{
float ClampToUnit(float number)
{
  if (std::isnan(number))
    return 0.0f;
  return std::clamp(number, 0.0f, 1.0f);
}

// A draw of rand() scaled to 0..1 (below 1 with `inclusive` false).
float RandomFraction(bool inclusive)
{
  double divisor = inclusive ? double(RAND_MAX) : double(RAND_MAX) + 1.0;
  return static_cast<float>(std::rand() / divisor);
}

double Linearize(double component)
{
  return component > 0.04045 ? std::pow((component + 0.055) / 1.055, 2.4) : component / 12.92;
}

double LabCurve(double t)
{
  return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0;
}

kxColorRGB WithSaturation(const kxColorRGB& color, float factor)
{
  float hue = 0.0f;
  float saturation = 0.0f;
  float value = 0.0f;
  kxRgbToHsv(color, hue, saturation, value);
  return kxHsvToRgb(hue, std::min(saturation * factor, 1.0f), value);
}
} // namespace

kxString kxColorComponentToHex(float component)
{
  auto byte = static_cast<unsigned>(ClampToUnit(component) * 255.0f);
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

float kxHexToColorComponent(const kxString& text)
{
  std::istringstream stream(text);
  stream.imbue(std::locale::classic());
  uint32_t number = 0;
  stream >> std::hex >> number;
  return ClampToUnit(static_cast<float>(number) / 255.0f);
}

kxColorRGB kxGetContrastColor(const kxColorRGB& color)
{
  double luminance = 0.299 * color.mRed + 0.587 * color.mGreen + 0.114 * color.mBlue;
  return luminance > 0.5 ? kxColorRGB{0, 0, 0} : kxColorRGB{1, 1, 1};
}

void kxRgbToHsv(const kxColorRGB& color, float& hue, float& saturation, float& value)
{
  float largest = std::max({color.mRed, color.mGreen, color.mBlue});
  float smallest = std::min({color.mRed, color.mGreen, color.mBlue});
  value = largest;
  hue = 0.0f;
  saturation = 0.0f;
  if (largest == 0.0f)
    return;
  float delta = largest - smallest;
  saturation = delta / largest;
  if (saturation == 0.0f)
    return;
  if (color.mRed == largest)
    hue = (color.mGreen - color.mBlue) / delta;
  else if (color.mGreen == largest)
    hue = (color.mBlue - color.mRed) / delta + 2.0f;
  else
    hue = (color.mRed - color.mGreen) / delta + 4.0f;
  hue *= 60.0f;
  if (hue < 0.0f)
    hue += 360.0f;
}

void kxHsvToRgb(float hue, float saturation, float value, kxColorRGB& color)
{
  if (saturation == 0.0f)
  {
    color = {value, value, value};
    return;
  }
  if (hue == 360.0f)
    hue = 0.0f;
  float sector = hue / 60.0f;
  float whole = std::floor(sector);
  // Also rejects NaN, which no comparison lets through.
  if (!(whole >= 0.0f && whole <= 5.0f))
    return;
  float fraction = sector - whole;
  float p = value * (1.0f - saturation);
  float q = value * (1.0f - fraction * saturation);
  float t = value * (1.0f - (1.0f - fraction) * saturation);
  switch (static_cast<int>(whole))
  {
  case 0:
    color = {value, t, p};
    break;
  case 1:
    color = {q, value, p};
    break;
  case 2:
    color = {p, value, t};
    break;
  case 3:
    color = {p, q, value};
    break;
  case 4:
    color = {t, p, value};
    break;
  default:
    color = {value, p, q};
    break;
  }
}

kxColorRGB kxHsvToRgb(float hue, float saturation, float value)
{
  kxColorRGB color{1, 1, 1};
  kxHsvToRgb(hue, saturation, value, color);
  return color;
}

kxColorRGB kxGetSaturatedColor(const kxColorRGB& color)
{
  return WithSaturation(color, 2.0f);
}

kxColorRGB kxGetDesaturatedColor(const kxColorRGB& color)
{
  return WithSaturation(color, 0.5f);
}

kxColorRGB kxGetRandomColor()
{
  float red = RandomFraction(false);
  float green = RandomFraction(false);
  float blue = RandomFraction(false);
  return {red, green, blue};
}

kxColorRGB kxGetRandomVariation(const kxColorRGB& color, float amount)
{
  float hue = 0.0f;
  float saturation = 0.0f;
  float value = 0.0f;
  kxRgbToHsv(color, hue, saturation, value);
  hue += (RandomFraction(true) - 0.5f) * 360.0f * amount;
  if (hue < 0.0f)
    hue += 360.0f;
  else if (hue > 360.0f)
    hue -= 360.0f;
  saturation = ClampToUnit(saturation + (RandomFraction(true) - 0.5f) * amount);
  value = ClampToUnit(value + (RandomFraction(true) - 0.5f) * amount);
  return kxHsvToRgb(hue, saturation, value);
}

void kxRgbToXyz(const kxColorRGB& color, double& x, double& y, double& z)
{
  double red = Linearize(color.mRed) * 100.0;
  double green = Linearize(color.mGreen) * 100.0;
  double blue = Linearize(color.mBlue) * 100.0;
  x = 0.4124 * red + 0.3576 * green + 0.1805 * blue;
  y = 0.2126 * red + 0.7152 * green + 0.0722 * blue;
  z = 0.0193 * red + 0.1192 * green + 0.9505 * blue;
}

void kxXyzToLab(double x, double y, double z, double& lightness, double& a, double& b)
{
  double fx = LabCurve(x / 95.047);
  double fy = LabCurve(y / 100.0);
  double fz = LabCurve(z / 108.883);
  lightness = 116.0 * fy - 16.0;
  a = 500.0 * (fx - fy);
  b = 200.0 * (fy - fz);
}

void kxRgbToLab(const kxColorRGB& color, double& lightness, double& a, double& b)
{
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  kxRgbToXyz(color, x, y, z);
  kxXyzToLab(x, y, z, lightness, a, b);
}

void kxRgbToLch(const kxColorRGB& color, double& lightness, double& chroma, double& hue)
{
  double a = 0.0;
  double b = 0.0;
  kxRgbToLab(color, lightness, a, b);
  kxToPolar(a, b, chroma, hue);
}

void kxToPolar(double x, double y, double& radius, double& angleDegrees)
{
  const float pi = 3.14159265358979f;
  radius = std::sqrt(x * x + y * y);
  double angle = std::atan2(y, x) * 180.0 / pi;
  angleDegrees = angle > 0.0 ? angle : 360.0 - std::fabs(angle);
}

float kxGetLabDistance(const kxColorRGB& first, const kxColorRGB& second)
{
  double l1 = 0.0, a1 = 0.0, b1 = 0.0;
  double l2 = 0.0, a2 = 0.0, b2 = 0.0;
  kxRgbToLab(first, l1, a1, b1);
  kxRgbToLab(second, l2, a2, b2);
  return static_cast<float>(
    std::sqrt((l1 - l2) * (l1 - l2) + (a1 - a2) * (a1 - a2) + (b1 - b2) * (b1 - b2)));
}

const kxColorTable& kxGetDefaultPalette()
{
  // Built once under the guarded initialisation of a local static, so
  // concurrent first calls are safe.
  static const kxColorTable palette = {
    {0, 0, 1},    {1, 1, 0},    {1, 0, 1},    {0, 1, 0},    {1, 0, 0},    {0, 1, 1},    {1, 0.5, 0},
    {0, 0.5, 1},  {0.5, 1, 0},  {0.5, 0, 1},  {0, 1, 0.5},  {1, 0, 0.5},  {0, 1, 0.75}, {1, 0, 0.25},
    {0, 0.25, 1}, {1, 0.75, 0}, {0.75, 0, 1}, {0.25, 1, 0}, {1, 0, 0.75}, {0, 1, 0.25},
  };
  return palette;
}

float kxCubicFraction(uint32_t position, uint32_t count)
{
  float fraction = std::pow(static_cast<float>(position) / static_cast<float>(count), 3.0f);
  return std::min(fraction, 1.0f);
}

uint32_t kxCubicPosition(float fraction, uint32_t count)
{
  float root = ClampToUnit(std::cbrt(fraction));
  return static_cast<uint32_t>(static_cast<float>(count) * root + 0.5f);
}
