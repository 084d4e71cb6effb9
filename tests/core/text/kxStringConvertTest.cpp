#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "kxStringConvert.h"

TEST(kxToString, IntegersAndBooleans)
{
  EXPECT_EQ(kxToString(false), "false");
  EXPECT_EQ(kxToString(true), "true");
  EXPECT_EQ(kxToString(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(kxToString(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(kxToString(int8_t{-1}), "-1");
  EXPECT_EQ(kxToString(uint8_t{255}), "255");
  EXPECT_EQ(kxToString(uint8_t{65}), "65");
  EXPECT_EQ(kxToString(int16_t{-32768}), "-32768");
  EXPECT_EQ(kxToString(int32_t{0}), "0");
  EXPECT_EQ(kxToString(uint32_t{1000000}), "1000000");
}

TEST(kxToString, FloatingPointFixedAndGeneral)
{
  EXPECT_EQ(kxToString(2.0f, 3), "2.000");
  EXPECT_EQ(kxToString(2.0, 0), "2");
  EXPECT_EQ(kxToString(-0.0004f, 3), "-0.000");
  EXPECT_EQ(kxToString(1234567.0f, -1), "1.23457e+06");
  EXPECT_EQ(kxToString(0.5, -1), "0.5");
  EXPECT_EQ(kxToString(1.0 / 3.0, -1), "0.333333333333333");
  EXPECT_EQ(kxToString(0.00001, -1), "1e-05");
  // The float is widened first: its exact value shows in the digits.
  EXPECT_EQ(kxToString(0.1f, 8), "0.10000000");
  EXPECT_EQ(kxToString(0.1f, 10), "0.1000000015");
  EXPECT_EQ(kxToString(1.0f, 2.5f, 0.3f, 1), "(1.0, 2.5, 0.3)");
  EXPECT_EQ(kxToString(kxVector3{1.0f, 2.5f, 0.3f}), "1.000 2.500 0.300");
  EXPECT_EQ(kxToString(kxString("as is")), "as is");
}

TEST(kxFromString, IntegersReadTheLeadingNumberOnly)
{
  struct cCase
  {
    const char* mText;
    int32_t mStart;
    int32_t mExpected;
  };
  const cCase cases[] = {
    {"  42abc", 5, 42}, {"abc", 5, 0},
    {"", 5, 5},         {"   ", 5, 5},
    {"-17", 5, -17},    {"0x1F", 5, 0},
    {"1,5", 5, 1},      {"99999999999", 5, 2147483647},
    {"\t\n 8", 5, 8},   {"-99999999999", 5, std::numeric_limits<int32_t>::min()},
  };
  for (const auto& c : cases)
  {
    int32_t value = c.mStart;
    kxFromString(c.mText, value);
    EXPECT_EQ(value, c.mExpected) << "text '" << c.mText << "'";
  }
}

TEST(kxFromString, EightBitTargetsKeepTheLowByteOfANumber)
{
  uint8_t unsignedValue = 9;
  kxFromString("300", unsignedValue);
  EXPECT_EQ(unsignedValue, 44);
  kxFromString("65", unsignedValue);
  EXPECT_EQ(unsignedValue, 65);
  kxFromString("", unsignedValue);
  EXPECT_EQ(unsignedValue, 0);
  int8_t signedValue = 9;
  kxFromString("200", signedValue);
  EXPECT_EQ(signedValue, -56);
}

TEST(kxFromString, BooleansAreTrueOnlyForExactTrueOrOne)
{
  for (const char* text : {"true", "1"})
  {
    bool value = false;
    kxFromString(text, value);
    EXPECT_TRUE(value) << text;
  }
  for (const char* text : {"TRUE", "True", " true", "yes", "false", "0", ""})
  {
    bool value = true;
    kxFromString(text, value);
    EXPECT_FALSE(value) << text;
  }
}

TEST(kxFromString, FloatsAndVectors)
{
  float f = 0;
  kxFromString("3.5e2", f);
  EXPECT_FLOAT_EQ(f, 350.0f);
  double d = 0;
  kxFromString("-.5xyz", d);
  EXPECT_DOUBLE_EQ(d, -0.5);

  kxVector3 v{7, 7, 7};
  kxFromString("1.5\t2\n0.25", v);
  EXPECT_FLOAT_EQ(v.x, 1.5f);
  EXPECT_FLOAT_EQ(v.y, 2.0f);
  EXPECT_FLOAT_EQ(v.z, 0.25f);

  v = {7, 7, 7};
  kxFromString("1 2", v);
  EXPECT_FLOAT_EQ(v.x, 1.0f);
  EXPECT_FLOAT_EQ(v.y, 2.0f);
  EXPECT_FLOAT_EQ(v.z, 7.0f);

  v = {7, 7, 7};
  kxFromString("a 2 3", v);
  EXPECT_FLOAT_EQ(v.x, 0.0f);
  EXPECT_FLOAT_EQ(v.y, 7.0f);
  EXPECT_FLOAT_EQ(v.z, 7.0f);
}

TEST(kxStringConvert, RoundTripsThroughTheTextForms)
{
  kxStringConvert<uint32_t> numbers;
  uint32_t n = 0;
  numbers.FromString(numbers.ToString(4000000000u), n);
  EXPECT_EQ(n, 4000000000u);

  kxStringConvert<bool> flags;
  bool b = false;
  flags.FromString(flags.ToString(true), b);
  EXPECT_TRUE(b);

  kxStringConvert<kxString> texts;
  kxString s;
  texts.FromString(texts.ToString(" 12 x"), s);
  EXPECT_EQ(s, " 12 x");
}
