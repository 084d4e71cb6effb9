/*
 * Checks the free colour functions and the channel colour table with small lists of inputs and
 * known results. The conversions to hex, HSV, Lab and polar form are tested at their edges, such
 * as NaN, grey, the origin and values beyond the range. Where a function has an inverse, the tests
 * often run both directions. The palette test also starts several threads to check that they share
 * one table.
 */
#include <cmath>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kxChannelColorTable.h"
#include "kxColorExpectations.h"
#include "kxColorRGB.h"
#include "kxColorTools.h"

TEST(kxColorRGB, TextWithPrecision)
{
  EXPECT_EQ(kxToString(kxColorRGB{1, 0.5f, 0}, 8), "1.00000000 0.50000000 0.00000000");
  // A negative precision drops the trailing zeros.
  EXPECT_EQ(kxToString(kxColorRGB{1, 0.5f, 0}, -1), "1 0.5 0");
}

TEST(kxChannelColorTable, DefaultsAndLastColourBeyondTheEnd)
{
  const kxChannelColorTable table;
  const kxColorRGB expected[] = {kRed, kGreen, kBlue, kWhite, kWhite};
  const uint64_t channels[] = {0, 1, 2, 3, 7};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(table.GetColor(channels[i]), expected[i]) << channels[i];
  // Adding one to this index would wrap to 0, so the bounds check must not depend on such a sum.
  EXPECT_EQ(table.GetColor(std::numeric_limits<uint64_t>::max()), kWhite);

  // Three colours are fewer than the four defaults, so the list is ignored and the defaults stay;
  // the four below are accepted.
  kxChannelColorTable threeColors({kBlue, kBlue, kBlue});
  EXPECT_EQ(threeColors.GetColors(), table.GetColors());

  kxChannelColorTable custom({kBlue, kBlue, kBlue, kBlack});
  EXPECT_EQ(custom.GetColor(0), kBlue);
  EXPECT_EQ(custom.GetColor(9), kBlack);
  custom.SetDefaults();
  EXPECT_EQ(custom.GetColors(), table.GetColors());
}

TEST(kxChannelColorTable, ColourHints)
{
  const std::pair<int32_t, const char*> names[] = {
    {0, "ColorDefaultHint"}, {1, "ColorLUTHint"}, {2, "ColorEmissionHint"}, {3, ""}, {-1, ""}};
  for (const auto& name : names)
    EXPECT_EQ(kxGetColorHintName(name.first), name.second) << name.first;
  EXPECT_EQ(kxGetColorHint("ColorDefaultHint"), 0);
  EXPECT_EQ(kxGetColorHint("ColorLUTHint"), 1);
  EXPECT_EQ(kxGetColorHint("ColorEmissionHint"), 2);
  // Unknown names fall back to hint 1, not to the default hint 0, whereas unknown numbers give an
  // empty name.
  EXPECT_EQ(kxGetColorHint("ColorFooHint"), 1);
  EXPECT_EQ(kxGetColorHint(""), 1);
}

TEST(kxColorComponentToHex, TruncatesAndClamps)
{
  // The value times 255 is cut, not rounded: 0.5 gives 127.5 and so 7F, and 0.05 gives 12.75 and
  // so 0C. NaN counts as 0.
  const std::pair<float, const char*> cases[] = {
    {0.0f, "00"},   {0.5f, "7F"},  {1.0f, "FF"},
    {0.1f, "19"},   {0.05f, "0C"}, {-0.5f, "00"},
    {-1e30f, "00"}, {2.0f, "FF"},  {std::numeric_limits<float>::quiet_NaN(), "00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kxColorComponentToHex(c.first), c.second) << c.first;
}

TEST(kxHexToColorComponent, ReadsHexAndClamps)
{
  // Text without hex digits reads as 0, and 1FF, which is 511, is cut to 1.
  const std::pair<const char*, float> cases[] = {
    {"FF", 1.0f}, {"ff", 1.0f}, {"7F", 127.0f / 255.0f}, {"00", 0.0f},
    {"", 0.0f},   {"zz", 0.0f}, {"1FF", 1.0f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(kxHexToColorComponent(c.first), c.second) << c.first;
}

TEST(kxGetContrastColor, BlackOnLightWhiteOnDark)
{
  // Red and green have the same average component but need different contrast colours, so the
  // choice cannot rest on a plain average.
  const std::pair<kxColorRGB, kxColorRGB> cases[] = {
    {{1, 1, 0}, kBlack}, {kBlue, kWhite},  {kWhite, kBlack},
    {kBlack, kWhite},    {kGreen, kBlack}, {kRed, kWhite},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kxGetContrastColor(c.first), c.second) << kxToString(c.first, 1);
}

TEST(kxRgbToHsv, HueSaturationValueAndBack)
{
  struct cCase
  {
    kxColorRGB mColor;
    float mHue;
    float mSaturation;
    float mValue;
  };
  // A hue below zero wraps: {1, 0, 0.5} gives 330, not -30. Greys have no hue and report 0.
  // Saturation is the spread divided by the largest component, as in (0.5 - 0.25) / 0.5 = 0.5, and
  // black reports 0 although its divisor would be zero.
  const cCase cases[] = {
    {kRed, 0, 1, 1},
    {kGreen, 120, 1, 1},
    {kBlue, 240, 1, 1},
    {{1, 0, 1}, 300, 1, 1},
    {{1, 0.5f, 0}, 30, 1, 1},
    {{1, 0, 0.5f}, 330, 1, 1},
    {kBlack, 0, 0, 0},
    {{0.5f, 0.5f, 0.5f}, 0, 0, 0.5f},
    {{0.5f, 0.25f, 0.25f}, 0, 0.5f, 0.5f},
  };
  for (const auto& c : cases)
  {
    float hue = -1.0f;
    float saturation = -1.0f;
    float value = -1.0f;
    kxRgbToHsv(c.mColor, hue, saturation, value);
    EXPECT_FLOAT_EQ(hue, c.mHue) << kxToString(c.mColor, 2);
    EXPECT_FLOAT_EQ(saturation, c.mSaturation) << kxToString(c.mColor, 2);
    EXPECT_FLOAT_EQ(value, c.mValue) << kxToString(c.mColor, 2);
    // Converts back from the expected numbers, so errors in the two directions cannot cancel out.
    kxExpectColorNear(kxHsvToRgb(c.mHue, c.mSaturation, c.mValue), c.mColor);
  }
}

TEST(kxHsvToRgb, HueOutsideTheCircleLeavesTheColour)
{
  // 360 is still accepted and means the same as 0.
  kxExpectColorNear(kxHsvToRgb(360, 1, 1), kRed);
  for (float hue : {400.0f, -10.0f, std::numeric_limits<float>::quiet_NaN()})
  {
    // The returning form gives white for a bad hue, while the form with an output argument leaves
    // the caller's colour untouched.
    EXPECT_EQ(kxHsvToRgb(hue, 1, 1), kWhite) << hue;
    kxColorRGB color = kGreen;
    kxHsvToRgb(hue, 1, 1, color);
    EXPECT_EQ(color, kGreen) << hue;
  }
  // Without saturation the hue does not matter.
  EXPECT_EQ(kxHsvToRgb(400, 0, 0.25f), (kxColorRGB{0.25f, 0.25f, 0.25f}));
}

TEST(kxGetSaturatedColor, DoublesOrHalvesTheSaturation)
{
  // Pink has saturation 0.5. Doubled it is 1, which is red; halved it is 0.25, which lifts the low
  // components to 0.75. Red is already at the upper limit and stays.
  const kxColorRGB pink{1, 0.5f, 0.5f};
  kxExpectColorNear(kxGetSaturatedColor(pink), kRed);
  kxExpectColorNear(kxGetSaturatedColor(kRed), kRed);
  kxExpectColorNear(kxGetDesaturatedColor(pink), {1, 0.75f, 0.75f});
  kxExpectColorNear(kxGetDesaturatedColor(kWhite), kWhite);
}

TEST(kxGetRandomColor, ComponentsStayWithinZeroToOne)
{
  for (int i = 0; i < 1000; ++i)
  {
    kxExpectInUnitRange(kxGetRandomColor());
    // A variation of 1 can push 0.9 or 0.1 past the ends, so the result has to be kept within the
    // range.
    kxExpectInUnitRange(kxGetRandomVariation({0.9f, 0.1f, 0.5f}, 1.0f));
  }
  kxExpectColorNear(kxGetRandomVariation({0.9f, 0.1f, 0.5f}, 0.0f), {0.9f, 0.1f, 0.5f});
}

TEST(kxRgbToLab, KnownColours)
{
  struct cCase
  {
    kxColorRGB mColor;
    double mLightness;
    double mA;
    double mB;
  };
  const cCase cases[] = {
    {kWhite, 100.0, 0.0, 0.0},
    {kBlack, 0.0, 0.0, 0.0},
    {kRed, 53.24, 80.09, 67.20},
    {kBlue, 32.30, 79.19, -107.86},
  };
  for (const auto& c : cases)
  {
    double lightness = -1.0;
    double a = -1.0;
    double b = -1.0;
    kxRgbToLab(c.mColor, lightness, a, b);
    // Four-digit matrix coefficients: within 0.05 of the reference values.
    EXPECT_NEAR(lightness, c.mLightness, 0.05) << kxToString(c.mColor, 1);
    EXPECT_NEAR(a, c.mA, 0.05) << kxToString(c.mColor, 1);
    EXPECT_NEAR(b, c.mB, 0.05) << kxToString(c.mColor, 1);
  }

  double lightness = 0.0;
  double chroma = 0.0;
  double hue = 0.0;
  kxRgbToLch(kRed, lightness, chroma, hue);
  EXPECT_NEAR(lightness, 53.24, 0.05);
  // Chroma is the length of the (a, b) pair, sqrt(80.09^2 + 67.20^2) = 104.55, and hue is its
  // angle in degrees.
  EXPECT_NEAR(chroma, 104.55, 0.05);
  EXPECT_NEAR(hue, 40.0, 0.05);

  // Black and white differ only in lightness, by 100.
  EXPECT_NEAR(kxGetLabDistance(kBlack, kWhite), 100.0f, 0.05f);
  EXPECT_FLOAT_EQ(kxGetLabDistance(kRed, kRed), 0.0f);
}

TEST(kxToPolar, AngleInZeroExclusiveTo360)
{
  struct cCase
  {
    double mX;
    double mY;
    double mRadius;
    double mAngle;
  };
  // The positive x axis gives 360 rather than 0, and so does the origin, where the angle is
  // undefined.
  const cCase cases[] = {
    {1, 0, 1, 360}, {0, -1, 1, 270}, {0, 1, 1, 90}, {-1, 0, 1, 180}, {3, 4, 5, 53.1301}, {0, 0, 0, 360},
  };
  for (const auto& c : cases)
  {
    double radius = -1.0;
    double angle = -1.0;
    kxToPolar(c.mX, c.mY, radius, angle);
    EXPECT_NEAR(radius, c.mRadius, 1e-9) << c.mX << "," << c.mY;
    EXPECT_NEAR(angle, c.mAngle, 1e-4) << c.mX << "," << c.mY;
  }
}

TEST(kxGetDefaultPalette, TwentyColoursBuiltOnceUnderConcurrentFirstCalls)
{
  // Sized before the threads start, because each thread keeps a reference to its own slot and a
  // reallocation would invalidate it.
  std::vector<const kxColorTable*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (auto& slot : seen)
    threads.emplace_back([&slot] { slot = &kxGetDefaultPalette(); });
  // The slots may be read only after the joins.
  for (auto& thread : threads)
    thread.join();
  for (const auto* palette : seen)
    EXPECT_EQ(palette, &kxGetDefaultPalette());

  const kxColorTable& palette = kxGetDefaultPalette();
  ASSERT_EQ(palette.size(), 20u);
  EXPECT_EQ(palette[0], kBlue);
  EXPECT_EQ(palette[6], (kxColorRGB{1, 0.5f, 0}));
  EXPECT_EQ(palette[12], (kxColorRGB{0, 1, 0.75f}));
  EXPECT_EQ(palette[19], (kxColorRGB{0, 1, 0.25f}));
}

TEST(kxCubicMapping, FractionAndPosition)
{
  // The fraction is (position / size)^3, so (5 / 10)^3 = 0.125, and positions past the end count
  // as the end.
  EXPECT_FLOAT_EQ(kxCubicFraction(5, 10), 0.125f);
  EXPECT_FLOAT_EQ(kxCubicFraction(10, 10), 1.0f);
  EXPECT_FLOAT_EQ(kxCubicFraction(20, 10), 1.0f);
  EXPECT_FLOAT_EQ(kxCubicFraction(0, 10), 0.0f);
  // The reverse takes the cube root times 10 and clamps to 0 and 10. For 0.001 that is about 1,
  // where cutting a float slightly below 1 would give 0.
  const std::pair<float, uint32_t> positions[] = {
    {0.125f, 5}, {1.0f, 10}, {8.0f, 10}, {0.0f, 0}, {-1.0f, 0}, {0.001f, 1},
  };
  for (const auto& c : positions)
    EXPECT_EQ(kxCubicPosition(c.first, 10), c.second) << c.first;
}
