/*
 * Checks the conversion between text and containers in both directions. kxFromString cuts a text
 * at a separator and replaces the contents of a vector with one converted value per piece, and
 * kxToString joins the texts of an iterator range with a separator between them. Reading is tried
 * with numbers and strings, printing also with vectors, colours and matrices, so a change to the
 * text form of an element type shows up here as well.
 */
#include <cstdint>
#include <iterator>
#include <list>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "kxContainerConvert.h"

TEST(kxFromStringList, SplitsAndReadsEachPiece)
{
  struct cCase
  {
    const char* mText;
    const char* mSeparator;
    std::vector<uint32_t> mExpected;
  };
  // An empty piece in the middle counts as 0, so "1  2" gives 1, 0, 2, while the blanks at both
  // ends of " 1 2 " add nothing. "7px" gives its leading digits and "x" gives 0. The separator is
  // matched as a whole.
  const cCase cases[] = {
    {"1 2 3", " ", {1, 2, 3}},       {"", " ", {}},
    {"1  2", " ", {1, 0, 2}},        {" 1 2 ", " ", {1, 2}},
    {"7px;x;;9", ";", {7, 0, 0, 9}}, {"512::512::30", "::", {512, 512, 30}},
  };
  for (const auto& c : cases)
  {
    // The two old values prove that the vector is emptied first, even for the empty text.
    std::vector<uint32_t> values{99, 98};
    kxFromString(c.mText, values, c.mSeparator);
    EXPECT_EQ(values, c.mExpected) << "'" << c.mText << "'";
  }
}

TEST(kxFromStringList, ElementTypes)
{
  std::vector<float> floats{5};
  kxFromString("0.5;1e-3", floats, ";");
  EXPECT_EQ(floats, (std::vector<float>{0.5f, 0.001f}));

  std::vector<kxString> texts{"old"};
  kxFromString("a,b,,c", texts, ",");
  EXPECT_EQ(texts, (std::vector<kxString>{"a", "b", "", "c"}));

  // Numbers outside the type wrap modulo 256: -1 becomes 255 and 300 becomes 300 - 256 = 44.
  std::vector<uint8_t> bytes;
  kxFromString("-1,300,65", bytes, ",");
  EXPECT_EQ(bytes, (std::vector<uint8_t>{255, 44, 65}));

  // 200 wraps to 200 - 256 = -56.
  std::vector<int8_t> signedBytes;
  kxFromString("200 -3", signedBytes, " ");
  EXPECT_EQ(signedBytes, (std::vector<int8_t>{-56, -3}));

  std::vector<uint64_t> sizes;
  kxFromString("18446744073709551615 0", sizes, " ");
  EXPECT_EQ(sizes, (std::vector<uint64_t>{18446744073709551615ull, 0}));

  std::vector<double> doubles;
  kxFromString("-2.25 x", doubles, " ");
  EXPECT_EQ(doubles, (std::vector<double>{-2.25, 0.0}));
}

TEST(kxToStringRange, ElementTextsBetweenSeparators)
{
  const std::vector<float> floats{1.5f, 2};
  EXPECT_EQ(kxToString(floats.begin(), floats.end(), ", "), "1.500, 2.000");
  const std::vector<float> none;
  EXPECT_EQ(kxToString(none.begin(), none.end(), ", "), "");

  const std::set<int32_t> numbers{3, 1, 2};
  EXPECT_EQ(kxToString(numbers.begin(), numbers.end(), "-"), "1-2-3");

  // A stream prints int8_t as a character, so 65 would come out as "A" without a conversion to a
  // wider integer.
  const int8_t signedBytes[] = {-1, 65};
  EXPECT_EQ(kxToString(std::begin(signedBytes), std::end(signedBytes), ","), "-1,65");

  std::vector<uint64_t> sizes{512, 512, 30};
  EXPECT_EQ(kxToString(sizes.begin(), sizes.end(), " "), "512 512 30");

  const std::list<kxString> texts{"a", "b"};
  EXPECT_EQ(kxToString(texts.begin(), texts.end(), ""), "ab");

  // Fixed notation with three decimals: -0.0004 rounds to zero but keeps its sign.
  const double doubles[] = {-0.0004, 1e6};
  EXPECT_EQ(kxToString(doubles, doubles + 2, "|"), "-0.000|1000000.000");

  const std::vector<kxVector3> vectors{{1, 2.5f, 0.3f}, {0, 0, 0}};
  EXPECT_EQ(kxToString(vectors.begin(), vectors.end(), "; "), "1.000 2.500 0.300; 0.000 0.000 0.000");

  const std::vector<kxColorRGB> colors{{1, 0.5f, 0}, {0, 0, 1}};
  EXPECT_EQ(kxToString(colors.begin(), colors.end(), ";"),
            "1.00000000 0.50000000 0.00000000;0.00000000 0.00000000 1.00000000");
}

TEST(kxMatrix3, ThreeLinesEachEndedByALineFeed)
{
  kxMatrix3 identity;
  identity.m00 = identity.m11 = identity.m22 = 1;
  const char* identityText = "(1.000 0.000 0.000)\n(0.000 1.000 0.000)\n(0.000 0.000 1.000)\n";
  EXPECT_EQ(identity.ToString(), identityText);
  EXPECT_EQ(kxToString(identity), identityText);

  kxMatrix3 rows{1, 2, 3, 4, 5, 6, 7, 8, -9.5f};
  EXPECT_EQ(rows.ToString(), "(1.000 2.000 3.000)\n(4.000 5.000 6.000)\n(7.000 8.000 -9.500)\n");

  // In a range the separator follows the last line feed.
  const kxMatrix3 matrices[] = {identity, identity};
  EXPECT_EQ(kxToString(matrices, matrices + 2, "--\n"), kxString(identityText) + "--\n" + identityText);
}
