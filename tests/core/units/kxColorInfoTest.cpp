/*
 * Checks how a colour info keeps its type, base colour, table, range and gamma consistent when one
 * of them changes. Type 0 uses the base colour and type 1 the table, and several setters switch
 * the type as a side effect. Other tests cover the interpolation between table entries, the
 * clamping of values and the errors that must leave the object as it was. Each test builds its own
 * objects, so the tests can run in any order.
 */
#include <functional>
#include <limits>
#include <utility>

#include <gtest/gtest.h>

#include "kxColorExpectations.h"
#include "kxColorInfo.h"
#include "kxColorTools.h"
#include "kxIllegalRangeException.h"
#include "kxNotSupportedException.h"

TEST(kxColorInfo, DefaultsShowInTheInfoText)
{
  kxColorInfo info;
  EXPECT_EQ(info.GetInfoText(), "Type = BaseColor\n"
                                "Range = 0.000 255.000\n"
                                "Opacity = 1.000\n"
                                "BaseColor = 1.00000000 1.00000000 1.00000000\n"
                                "Table = \n");
  // The info text shows neither limits nor gamma, so they are read directly. Both limits start at
  // the largest float, the minimum included.
  EXPECT_EQ(info.GetLimitMin(), std::numeric_limits<float>::max());
  EXPECT_EQ(info.GetLimitMax(), std::numeric_limits<float>::max());
  EXPECT_EQ(info.GetGamma(), 1.0f);
}

TEST(kxColorInfo, ConstructorsAndSettersChooseTheType)
{
  // The fourth number is the opacity, not a colour component.
  kxColorInfo fromComponents(0.5f, 0.25f, 0, 0.5f);
  EXPECT_EQ(fromComponents.GetType(), 0);
  EXPECT_EQ(fromComponents.GetBaseColor(), (kxColorRGB{0.5f, 0.25f, 0}));
  EXPECT_NE(fromComponents.GetInfoText().find("Opacity = 0.500\n"), kxString::npos);

  kxColorInfo fromTable({kRed, kBlue}, 0.25f);
  EXPECT_EQ(fromTable.GetType(), 1);
  EXPECT_EQ(fromTable.GetBaseColor(), kWhite);
  EXPECT_EQ(fromTable.GetInfoText(), "Type = TableColor\n"
                                     "Range = 0.000 255.000\n"
                                     "Opacity = 0.250\n"
                                     "BaseColor = 1.00000000 1.00000000 1.00000000\n"
                                     "Table = 1.0000 0.0000 0.0000;0.0000 0.0000 1.0000\n");

  // Setting a base colour switches the type back to 0 but keeps the two table entries.
  fromTable.SetBaseColor(kBlue);
  EXPECT_EQ(fromTable.GetType(), 0);
  kxColorRGB color;
  fromTable.GetBaseColor(color);
  EXPECT_EQ(color, kBlue);
  EXPECT_EQ(fromTable.GetTableSize(), 2u);

  kxColorInfo info(kRed, 1);
  info.SetTable({kBlue});
  EXPECT_EQ(info.GetType(), 1);
  EXPECT_EQ(info.GetTable(), kxColorTable{kBlue});
  // Growing appends white and keeps the existing front; shrinking below cuts from the end.
  info.SetTableSize(3);
  EXPECT_EQ(info.GetTable(), (kxColorTable{kBlue, kWhite, kWhite}));
  info.SetTableSize(1);
  EXPECT_EQ(info.GetTable(), kxColorTable{kBlue});
}

TEST(kxColorInfo, TableTypeOnAnEmptyTableBuildsARamp)
{
  kxColorInfo info(kRed, 1);
  // Choosing the table type with no table creates 256 entries from black to the base colour. Entry
  // i is the base colour times i / 255, so entry 128 has red 128 / 255, about 0.502.
  info.SetType(1);
  EXPECT_EQ(info.GetType(), 1);
  ASSERT_EQ(info.GetTableSize(), 256u);
  EXPECT_EQ(info.GetTableEntry(0), kBlack);
  EXPECT_EQ(info.GetTableEntry(255), kRed);
  kxExpectColorNear(info[128], {128.0f / 255.0f, 0, 0});

  // A table that exists is kept.
  kxColorInfo withTable(kxColorTable{kBlue}, 1);
  withTable.SetType(0);
  withTable.SetType(1);
  EXPECT_EQ(withTable.GetTable(), kxColorTable{kBlue});
}

TEST(kxColorInfo, TypeNames)
{
  EXPECT_EQ(kxColorInfo::GetTypeName(0), "BaseColor");
  EXPECT_EQ(kxColorInfo::GetTypeName(1), "TableColor");
  EXPECT_EQ(kxColorInfo::GetTypeName(2), "");
  kxColorInfo info;
  // Only the full name counts: "Table" is ignored without an error and the type stays 0.
  info.ParseTypeName("Table");
  EXPECT_EQ(info.GetType(), 0);
  info.ParseTypeName("TableColor");
  EXPECT_EQ(info.GetType(), 1);
  // Parsing the name has the same side effect as SetType(1) and builds the ramp.
  EXPECT_EQ(info.GetTableSize(), 256u);
  info.ParseTypeName("BaseColor");
  EXPECT_EQ(info.GetType(), 0);
}

TEST(kxColorInfo, IndexNotBelowTheTableSizeThrowsAndChangesNothing)
{
  kxColorInfo info({kRed, kBlue}, 1);
  // The const reference selects the const operator[], which needs its own range check.
  const kxColorInfo& constant = info;
  kxColorRGB color = kWhite;
  // Index 2 equals the table size and is the first illegal one. Both ends of an interpolation are
  // checked, in either position. For a write through operator[], the exception comes before the
  // assignment.
  const std::pair<const char*, std::function<void()>> cases[] = {
    {"kxColorInfo::GetTableEntry : illegal index", [&] { info.GetTableEntry(2); }},
    {"kxColorInfo::GetTableEntry : illegal index", [&] { info.GetTableEntry(5, color); }},
    {"kxColorInfo::SetTableEntry : illegal index", [&] { info.SetTableEntry(2, kBlack); }},
    {"kxColorInfo::operator[] : illegal index", [&] { info[2] = kBlack; }},
    {"kxColorInfo::operator[] : illegal index", [&] { color = constant[3]; }},
    {"kxColorInfo::InterpolateRGB : illegal index", [&] { info.InterpolateRGB(0, 2); }},
    {"kxColorInfo::InterpolateRGB : illegal index", [&] { info.InterpolateRGB(2, 0); }},
    {"kxColorInfo::InterpolateHSV : illegal index", [&] { info.InterpolateHSV(1, 9); }},
  };
  for (const auto& c : cases)
  {
    try
    {
      c.second();
      ADD_FAILURE() << "no exception: " << c.first;
    }
    catch (const kxIllegalRangeException& error)
    {
      EXPECT_EQ(error.GetDescription(), c.first);
    }
  }
  EXPECT_EQ(info.GetTable(), (kxColorTable{kRed, kBlue}));
  // The failed reads must not have written to the output colour.
  EXPECT_EQ(color, kWhite);
  info.SetTableEntry(1, kBlack);
  EXPECT_EQ(info[1], kBlack);
}

TEST(kxColorInfo, InterpolateRGBFillsBetweenTheEnds)
{
  // The middle entries start blue, so any entry the interpolation skips would show.
  kxColorInfo info(kxColorTable(5, kBlue), 1);
  info.SetTableEntry(0, kBlack);
  info.SetTableEntry(4, {1, 0.5f, 0});
  // The ends may come in descending order. Each entry moves a quarter of the way: entry 1 gets
  // 0.25 of red 1 and 0.25 of green 0.5, which is 0.125.
  info.InterpolateRGB(4, 0);
  kxExpectColorNear(info[0], kBlack);
  kxExpectColorNear(info[1], {0.25f, 0.125f, 0});
  kxExpectColorNear(info[2], {0.5f, 0.25f, 0});
  kxExpectColorNear(info[3], {0.75f, 0.375f, 0});
  kxExpectColorNear(info[4], {1, 0.5f, 0});

  // Neighbouring ends leave nothing to fill.
  info.SetTableEntry(2, kWhite);
  info.InterpolateRGB(2, 3);
  info.InterpolateRGB(2, 2);
  EXPECT_EQ(info[2], kWhite);
}

TEST(kxColorInfo, InterpolateHSVStepsTheHueAsAPlainNumber)
{
  kxColorInfo info(kxColorTable(3, kBlack), 1);
  info.SetTableEntry(0, kRed);
  info.SetTableEntry(2, kBlue);
  info.InterpolateHSV(0, 2);
  // Red has hue 0 and blue 240, so the middle is 120, pure green. Interpolating in RGB would give
  // a dark purple here.
  kxExpectColorNear(info[1], {0, 1, 0});

  // From hue 350 to hue 10 the middle is 180 (cyan), not 0 (red).
  info.SetTableEntry(0, kxHsvToRgb(350, 1, 1));
  info.SetTableEntry(2, kxHsvToRgb(10, 1, 1));
  info.InterpolateHSV(0, 2);
  kxExpectColorNear(info[1], {0, 1, 1});
}

TEST(kxColorInfo, RangeAndLimitsOrderAndWidenTheirEnds)
{
  struct cCase
  {
    float mFirst;
    float mSecond;
    float mMin;
    float mMax;
  };
  // Swapped ends are sorted, and equal ends are moved apart so that the span is never zero in
  // these cases. The expected half width fits 0.0005 * (|value| + 1): 0.0005 at 0 and 0.0005 * 101
  // = 0.0505 at -100.
  const cCase cases[] = {
    {10, 2, 2, 10},
    {2, 10, 2, 10},
    {0, 0, -0.0005f, 0.0005f},
    {-100, -100, -100.0505f, -99.9495f},
  };
  for (const auto& c : cases)
  {
    kxColorInfo info;
    info.SetRange(c.mFirst, c.mSecond);
    EXPECT_FLOAT_EQ(info.GetRangeMin(), c.mMin) << c.mFirst << " " << c.mSecond;
    EXPECT_FLOAT_EQ(info.GetRangeMax(), c.mMax) << c.mFirst << " " << c.mSecond;
    info.SetLimits(c.mFirst, c.mSecond);
    EXPECT_FLOAT_EQ(info.GetLimitMin(), c.mMin) << c.mFirst << " " << c.mSecond;
    EXPECT_FLOAT_EQ(info.GetLimitMax(), c.mMax) << c.mFirst << " " << c.mSecond;
  }
}

TEST(kxColorInfo, RangeFromDataType)
{
  // The UInt32 maximum 4294967295 has no exact float and rounds up to 4294967296. For Float the
  // range ends at 1, not at the largest float.
  const std::pair<kxDataType, float> cases[] = {
    {kxDataType::UInt8, 255.0f},
    {kxDataType::UInt16, 65535.0f},
    {kxDataType::UInt32, 4294967296.0f},
    {kxDataType::Float, 1.0f},
  };
  for (const auto& c : cases)
  {
    kxColorInfo info;
    // Starts from a range that no case expects, so a call that did nothing would fail.
    info.SetRange(-5, -1);
    info.SetRangeFromType(c.first);
    EXPECT_EQ(info.GetRangeMin(), 0.0f) << kxToString(c.first);
    EXPECT_EQ(info.GetRangeMax(), c.second) << kxToString(c.first);
  }

  kxColorInfo info;
  info.SetRange(-5, -1);
  for (kxDataType type : {kxDataType::Int8, kxDataType::Double, kxDataType::NoType})
  {
    try
    {
      info.SetRangeFromType(type);
      ADD_FAILURE() << "no exception for " << kxToString(type);
    }
    catch (const kxNotSupportedException& error)
    {
      EXPECT_EQ(error.GetDescription(), "kxColorInfo::SetRangeFromType: type not supported");
    }
  }
  // The refused types left the earlier range in place.
  EXPECT_EQ(info.GetRangeMin(), -5.0f);
  EXPECT_EQ(info.GetRangeMax(), -1.0f);

  // GetTypeMax differs from SetRangeFromType: Float gives the largest float, and an unsupported
  // type gives 0 instead of an exception.
  EXPECT_EQ(kxColorInfo::GetTypeMax(kxDataType::UInt16), 65535.0f);
  EXPECT_EQ(kxColorInfo::GetTypeMax(kxDataType::Float), std::numeric_limits<float>::max());
  EXPECT_EQ(kxColorInfo::GetTypeMax(kxDataType::Int16), 0.0f);
}

TEST(kxColorInfo, GammaClampsAndFollowsTheMidValue)
{
  kxColorInfo info;
  EXPECT_FLOAT_EQ(info.GetGammaMidValue(), 127.5f);
  // Gamma is held between 0.1 and 5.
  const std::pair<float, float> gammas[] = {{2, 2}, {0.01f, 0.1f}, {9, 5}, {-1, 0.1f}};
  for (const auto& c : gammas)
  {
    info.SetGamma(c.first);
    EXPECT_FLOAT_EQ(info.GetGamma(), c.second) << c.first;
  }
  info.SetGamma(2);
  // The mid value fits min + span * 0.5^gamma: gamma 2 gives 255 * 0.25 = 63.75.
  EXPECT_FLOAT_EQ(info.GetGammaMidValue(), 63.75f);

  // The inverse is the logarithm of the range fraction to base 0.5. 63.75 / 255 = 0.25 gives 2,
  // while 255 gives 0 and is raised to 0.1. The tiny value gives about 28 and is cut to 5.
  const std::pair<float, float> midValues[] = {
    {127.5f, 1.0f}, {255, 0.1f}, {400, 0.1f}, {63.75f, 2.0f}, {1e-6f, 5.0f}};
  for (const auto& c : midValues)
  {
    info.SetGamma(3);
    info.SetGammaFromMidValue(c.first);
    EXPECT_NEAR(info.GetGamma(), c.second, 1e-5) << c.first;
  }
  // A mid value not above the minimum, or an empty range, changes nothing.
  info.SetGamma(3);
  info.SetGammaFromMidValue(0);
  info.SetGammaFromMidValue(-10);
  EXPECT_EQ(info.GetGamma(), 3.0f);
  // SetRange widens equal ends, so Randomize(0) is used to get an empty range. With the default
  // range of 0 to 255, the mid value 0.5 would give gamma 5 instead of leaving 3.
  info.Randomize(0);
  info.SetGamma(3);
  info.SetGammaFromMidValue(0.5f);
  EXPECT_EQ(info.GetGamma(), 3.0f);
}

TEST(kxColorInfo, RandomizeMakesATableOrABaseColour)
{
  // Opacity, gamma and range start away from the values expected later, so each reset is visible.
  kxColorInfo info(kxColorTable{kRed}, 0.5f);
  info.SetGamma(2);
  info.SetRange(2, 3);
  info.Randomize(5);
  EXPECT_EQ(info.GetType(), 1);
  ASSERT_EQ(info.GetTableSize(), 5u);
  for (const auto& color : info.GetTable())
    kxExpectInUnitRange(color);
  EXPECT_EQ(info.GetRangeMin(), 2.0f);
  // The maximum becomes the table size while the minimum stays at 2.
  EXPECT_EQ(info.GetRangeMax(), 5.0f);
  EXPECT_EQ(info.GetGamma(), 1.0f);
  EXPECT_NE(info.GetInfoText().find("Opacity = 1.000\n"), kxString::npos);

  // A count of zero drops the table and picks a random base colour instead.
  info.Randomize(0);
  EXPECT_EQ(info.GetType(), 0);
  EXPECT_EQ(info.GetTableSize(), 0u);
  kxExpectInUnitRange(info.GetBaseColor());
}
