#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include <gtest/gtest.h>

#include "kxCheckState.h"
#include "kxDataType.h"
#include "kxNumberText.h"

TEST(kxDataType, NamesAndSizes)
{
  struct cCase
  {
    uint32_t mValue;
    const char* mName;
    uint32_t mSize;
  };
  const cCase cases[] = {
    {0, "NoType", 0}, {1, "Int8", 1},   {2, "UInt8", 1},   {3, "Int16", 2},  {4, "UInt16", 2},
    {5, "Int32", 4},  {6, "UInt32", 4}, {7, "Float", 4},   {8, "Double", 8}, {9, "PackedRGBA", 4},
    {10, "", 0},      {11, "Int64", 8}, {12, "UInt64", 8}, {13, "", 0},      {0xFFFFFFFF, "", 0},
  };
  for (const auto& c : cases)
  {
    auto type = static_cast<kxDataType>(c.mValue);
    EXPECT_EQ(kxToString(type), c.mName) << c.mValue;
    EXPECT_EQ(kxGetDataTypeSize(type), c.mSize) << c.mValue;
  }
}

TEST(kxCheckState, EveryOtherValueIsChecked)
{
  EXPECT_EQ(kxToString(kxCheckState::Unchecked), "Unchecked");
  EXPECT_EQ(kxToString(kxCheckState::PartiallyChecked), "PartiallyChecked");
  EXPECT_EQ(kxToString(kxCheckState::Checked), "Checked");
  EXPECT_EQ(kxToString(static_cast<kxCheckState>(5)), "Checked");
  EXPECT_EQ(kxToString(static_cast<kxCheckState>(-1)), "Checked");
}

TEST(kxGetNumberOfDecimals, ShowsTheSignificantDigits)
{
  struct cCase
  {
    double mValue;
    uint32_t mDigits;
    uint32_t mDecimals;
  };
  const cCase cases[] = {
    {123.4, 3, 0},
    {12.34, 3, 1},
    {1.234, 3, 2},
    {0.5, 3, 3},
    {-0.5, 3, 3},
    {0.0123, 3, 4},
    {0.002, 3, 5},
    {0.0, 3, 3},
    {123456.0, 3, 0},
    {1.0, 1, 0},
    // The truncated logarithm of an exact power of ten below 1 gives one more.
    {0.01, 3, 5},
    {std::numeric_limits<double>::infinity(), 4, 4},
    {std::numeric_limits<double>::quiet_NaN(), 4, 4},
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(kxGetNumberOfDecimals(c.mValue, c.mDigits), c.mDecimals) << c.mValue;
    EXPECT_EQ(kxGetNumberOfDecimals(static_cast<float>(c.mValue), c.mDigits), c.mDecimals) << c.mValue;
  }
}

TEST(kxRoundToNiceStep, NearestOfOneTwoFiveTen)
{
  const std::pair<float, float> cases[] = {
    {0.0f, 0.0f}, {1.0f, 1.0f},     {3.5f, 2.0f},   {7.5f, 5.0f},    {8.0f, 10.0f},
    {0.3f, 0.2f}, {420.0f, 500.0f}, {-3.0f, -2.0f}, {-7.5f, -10.0f}, {0.04f, 0.05f},
  };
  for (const auto& c : cases)
  {
    EXPECT_FLOAT_EQ(kxRoundToNiceStep(c.first), c.second) << c.first;
    EXPECT_FLOAT_EQ(kxRoundToNiceStep(c.first, false), c.second) << c.first;
  }
  float infinity = std::numeric_limits<float>::infinity();
  EXPECT_EQ(kxRoundToNiceStep(infinity), infinity);
  EXPECT_EQ(kxRoundToNiceStep(-infinity, true), -infinity);
  EXPECT_TRUE(std::isnan(kxRoundToNiceStep(std::numeric_limits<float>::quiet_NaN())));
}

TEST(kxRoundToNiceStep, BaseSixtySteps)
{
  const std::pair<float, float> cases[] = {
    {0.0f, 0.0f},   {45.0f, 30.0f},   {600.0f, 600.0f}, {1500.0f, 1200.0f}, {7.0f, 5.0f},
    {14.0f, 15.0f}, {-45.0f, -60.0f}, {90.0f, 60.0f},   {150.0f, 120.0f},   {60.0f, 60.0f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(kxRoundToNiceStep(c.first, true), c.second) << c.first;
}

TEST(kxLocaleNumberText, DecimalPointReplacesThePoint)
{
  EXPECT_EQ(kxLocaleNumberText(1.5f, 2, ','), "1,50");
  EXPECT_EQ(kxLocaleNumberText(1.5f, 2, '.'), "1.50");
  EXPECT_EQ(kxLocaleNumberText(1.5f, -1, ','), "1,5");
  EXPECT_EQ(kxLocaleNumberText(1.0 / 3.0, -1, ','), "0,333333333333333");
  EXPECT_EQ(kxLocaleNumberText(1.0f / 3.0f, -1, ','), "0,333333");
  EXPECT_EQ(kxLocaleNumberText(1e-5, -1, ','), "1e-05");
  EXPECT_EQ(kxLocaleNumberText(2.0, 0, ','), "2");
}

TEST(kxLocaleNumberText, UsesTheUserDecimalPoint)
{
  char point = kxGetUserDecimalPoint();
  EXPECT_EQ(kxGetUserDecimalPoint(), point);
  EXPECT_EQ(kxLocaleNumberText(1.5f, 2), kxLocaleNumberText(1.5f, 2, point));
  EXPECT_EQ(kxLocaleNumberText(0.25, -1), kxLocaleNumberText(0.25, -1, point));
}

TEST(kxGetLocaleDecimalPoint, MissingLocaleFallsBackToPoint)
{
  EXPECT_EQ(kxGetLocaleDecimalPoint("C"), '.');
  EXPECT_EQ(kxGetLocaleDecimalPoint("xx_NOWHERE.UTF-8"), '.');

  // The user-preferred locale named by the environment but not installed.
  const char* saved = std::getenv("LC_ALL");
  kxString savedValue = saved ? saved : "";
  setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
  char point = kxGetLocaleDecimalPoint("");
  if (saved)
    setenv("LC_ALL", savedValue.c_str(), 1);
  else
    unsetenv("LC_ALL");
  EXPECT_EQ(point, '.');
}

TEST(kxWrapXmlElement, ContentBetweenTagLines)
{
  EXPECT_EQ(kxWrapXmlElement("a", "b"), "<b>\na\n</b>");
  EXPECT_EQ(kxWrapXmlElement("", "Tag"), "<Tag>\n\n</Tag>");
  EXPECT_EQ(kxWrapXmlElement("x<&>y", "t"), "<t>\nx<&>y\n</t>");
}
