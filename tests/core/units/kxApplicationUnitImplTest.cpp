/*
 * Checks the object that turns internal values, with lengths in micrometres unless set otherwise
 * and times in seconds, into display units and back, writes them as text and reads unit texts. A
 * quantity kind picks how the length and time factors combine; plain numbers from 1000 up stand
 * for texts that ParseUnitText did not know and registered. No object is shared between tests, so
 * registered numbers start afresh, and within a test the order of the calls decides which number a
 * text gets. Changes of units or precision reach observers through the object's subject.
 */
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kxApplicationUnitImpl.h"
#include "kxNumberText.h"
#include "kxStringConvert.h"
#include "kxObserver.h"
#include "kxStringTools.h"

namespace
{
const uint64_t kFirstRegistered = 1000;

// Counts notifications. It must be declared after the object whose subject it watches: locals are
// destroyed in reverse order, so DetachAll then still meets a living subject.
class cCountingObserver : public kxObserver
{
public:
  explicit cCountingObserver(kxSubject* subject) { AttachSubject(subject); }
  ~cCountingObserver() override { DetachAll(); }
  void OnUpdate(kxSubject*) override { ++mUpdates; }

  int mUpdates = 0;
};

// `text` with the user's decimal point in place of ".".
kxString Displayed(const kxString& text)
{
  return kxReplaceAll(text, ".", kxString(1, kxGetUserDecimalPoint()));
}

void ExpectConvertedWithin(float actual, float expected, const char* what)
{
  // The tolerance is relative, since the expected values run from 0.0015 to 2e9. For an expected 0
  // it is 0, so the match must be exact.
  EXPECT_NEAR(actual, expected, std::fabs(expected) * 1e-6f) << what;
}
} // namespace

TEST(kxApplicationUnitImpl, StartsInMicrometresAndSeconds)
{
  kxApplicationUnitImpl units;
  EXPECT_EQ(units.GetLengthUnitName(), "um");
  EXPECT_EQ(units.GetTimeUnitName(), "s");
  EXPECT_EQ(units.GetInternalLengthUnitName(), "um");
  // The order matters: ParseUnitText reports units as indices into these lists, such as 2 for "um"
  // and 3 for "s".
  EXPECT_EQ(units.GetLengthUnitNames(), (std::vector<kxString>{"m", "mm", "um", "nm"}));
  EXPECT_EQ(units.GetTimeUnitNames(), (std::vector<kxString>{"d", "h", "min", "s", "ms", "us", "ns"}));
  for (uint64_t kind = 0; kind <= 12; ++kind)
  {
    EXPECT_EQ(units.FromInternal(123.25f, kind), 123.25f) << kind;
    EXPECT_EQ(units.ToInternal(123.25f, kind), 123.25f) << kind;
  }
}

TEST(kxApplicationUnitImpl, ConvertsBetweenInternalAndDisplayUnits)
{
  kxApplicationUnitImpl units;
  units.SetDisplayUnits("mm", "min");
  struct cCase
  {
    uint64_t mKind;
    float mInternal;
    float mDisplayed;
  };
  // The length factor enters with its power: 1500 um^2 are 1500 / 1000^2 = 0.0015 mm^2, and 2e9
  // um^3 are 2 mm^3. Time in a denominator works the other way: 1 um/s^2 is 0.001 mm times 60^2
  // per min^2, or 3.6.
  const cCase cases[] = {
    {eQuantityKindLength, 1500.0f, 1.5f},
    {eQuantityKindArea, 1500.0f, 0.0015f},
    {eQuantityKindVolume, 2.0e9f, 2.0f},
    {eQuantityKindTime, 120.0f, 2.0f},
    // 1 um/s is 0.06 mm/min.
    {eQuantityKindSpeed, 1.0f, 0.06f},
    {eQuantityKindAcceleration, 1.0f, 3.6f},
    // 5 per um is 5000 per mm.
    {eQuantityKindPerLength, 5.0f, 5000.0f},
    {eQuantityKindPerTenLengths, 5.0f, 5000.0f},
    {eQuantityKindNone, 1500.0f, 1500.0f},
    {eQuantityKindCount, 1500.0f, 1500.0f},
    {eQuantityKindAngle, 1500.0f, 1500.0f},
    {eQuantityKindPercent, 1500.0f, 1500.0f},
    // Unknown kinds convert as lengths.
    {12, 1500.0f, 1.5f},
    {999, 1500.0f, 1.5f},
  };
  for (const auto& c : cases)
  {
    // Each kind is passed both as a plain number and as the enumeration, as these are separate
    // overloads; below 1000 they must agree.
    const auto kind = static_cast<kxQuantityKind>(c.mKind);
    ExpectConvertedWithin(units.FromInternal(c.mInternal, c.mKind), c.mDisplayed, "from");
    ExpectConvertedWithin(units.FromInternal(c.mInternal, kind), c.mDisplayed, "from, enum");
    ExpectConvertedWithin(units.ToInternal(c.mDisplayed, c.mKind), c.mInternal, "to");
    ExpectConvertedWithin(units.ToInternal(c.mDisplayed, kind), c.mInternal, "to, enum");

    const kxVector3 displayed = units.FromInternal(kxVector3{c.mInternal, 0.0f, c.mInternal}, kind);
    ExpectConvertedWithin(displayed.x, c.mDisplayed, "vector x");
    EXPECT_EQ(displayed.y, 0.0f);
    ExpectConvertedWithin(displayed.z, c.mDisplayed, "vector z");
    const kxVector3 internal = units.ToInternal(kxVector3{0.0f, c.mDisplayed, 0.0f}, c.mKind);
    ExpectConvertedWithin(internal.y, c.mInternal, "vector y");
  }
}

TEST(kxApplicationUnitImpl, ToInternalUndoesFromInternalInEveryUnit)
{
  // The pairs include extreme factors, such as 1e-18 for um^3 to m^3, whose results must still fit
  // a float without losing digits.
  const std::pair<const char*, const char*> units[] = {
    {"m", "d"}, {"mm", "h"}, {"um", "ms"}, {"nm", "ns"}, {"mm", "us"},
  };
  const kxQuantityKind kinds[] = {
    eQuantityKindLength, eQuantityKindArea,         eQuantityKindVolume,        eQuantityKindTime,
    eQuantityKindSpeed,  eQuantityKindAcceleration, eQuantityKindPerTenLengths, eQuantityKindPerLength,
  };
  for (const auto& unit : units)
  {
    kxApplicationUnitImpl converter;
    converter.SetDisplayUnits(unit.first, unit.second);
    for (kxQuantityKind kind : kinds)
    {
      SCOPED_TRACE(kxString(unit.first) + " " + unit.second + " " + kxToString(int32_t(kind)));
      ExpectConvertedWithin(converter.ToInternal(converter.FromInternal(3.5f, kind), kind), 3.5f,
                            "round trip");
    }
  }
}

TEST(kxApplicationUnitImpl, RegisteredKindsStayUnchangedUnlessPassedAsTheEnumeration)
{
  kxApplicationUnitImpl units;
  units.SetDisplayUnits("mm", "s");
  const uint64_t registered = units.ParseUnitText("counts");
  ASSERT_EQ(registered, kFirstRegistered);
  const auto asEnumeration = static_cast<kxQuantityKind>(registered);

  // The type of the argument decides: 1000 as a plain number is a registered kind and leaves the
  // value alone, while 1000 as the enumeration counts as an unknown kind and converts like a
  // length, 1500 um to 1.5 mm.
  EXPECT_EQ(units.FromInternal(1500.0f, registered), 1500.0f);
  EXPECT_EQ(units.ToInternal(1500.0f, registered), 1500.0f);
  EXPECT_FLOAT_EQ(units.FromInternal(1500.0f, asEnumeration), 1.5f);
  EXPECT_FLOAT_EQ(units.ToInternal(1.5f, asEnumeration), 1500.0f);
  const kxVector3 value{1500.0f, 3000.0f, 4500.0f};
  EXPECT_EQ(units.FromInternal(value, registered).z, 4500.0f);
  EXPECT_EQ(units.ToInternal(value, registered).y, 3000.0f);
  EXPECT_FLOAT_EQ(units.FromInternal(value, asEnumeration).z, 4.5f);
  // Numbers from 1000 up count as registered even with nothing registered.
  EXPECT_EQ(units.FromInternal(1500.0f, uint64_t(5000)), 1500.0f);
}

TEST(kxApplicationUnitImpl, ConvertTakesMicrometresAndSecondsForUnknownNames)
{
  kxApplicationUnitImpl units;
  struct cCase
  {
    const char* mFrom;
    const char* mTo;
    const char* mTime;
    float mValue;
    int32_t mKind;
    float mResult;
  };
  // For lengths the value goes from the first unit to the second; for times it is taken in seconds
  // and goes to the third, so 7200 gives 2 h. Powers apply as well: 2 m^3 are 2 * 1000^3 mm^3, and
  // 2 per nm are 2000 per um.
  const cCase cases[] = {
    {"um", "nm", "s", 2.0f, eQuantityKindLength, 2000.0f},
    {"um", "xx", "s", 2.0f, eQuantityKindLength, 2.0f},
    {"xx", "mm", "s", 2000.0f, eQuantityKindLength, 2.0f},
    {"um", "um", "xx", 2.0f, eQuantityKindTime, 2.0f},
    {"um", "um", "h", 7200.0f, eQuantityKindTime, 2.0f},
    {"m", "mm", "s", 2.0f, eQuantityKindVolume, 2.0e9f},
    {"um", "mm", "min", 2.0f, eQuantityKindPercent, 2.0f},
    {"nm", "um", "s", 2.0f, eQuantityKindPerLength, 2000.0f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(units.Convert(c.mFrom, c.mTo, c.mTime, c.mValue, c.mKind), c.mResult)
      << c.mFrom << " " << c.mTo << " " << c.mTime << " " << c.mKind;
}

TEST(kxApplicationUnitImpl, UnitTextsFollowTheDisplayUnits)
{
  kxApplicationUnitImpl units;
  struct cCase
  {
    int32_t mKind;
    bool mMicroSign;
    const char* mText;
  };
  // mMicroSign picks between the UTF-8 micro sign and a plain "u". Kind 12 has no text, although
  // it converts as a length.
  const cCase micrometreCases[] = {
    {eQuantityKindSpeed, true, "\xC2\xB5m/s"},
    {eQuantityKindAcceleration, false, "um/s^2"},
    {eQuantityKindPerTenLengths, false, "1/10um"},
    {eQuantityKindPerLength, true, "1/\xC2\xB5m"},
    {eQuantityKindArea, true, "\xC2\xB5m^2"},
    {eQuantityKindVolume, false, "um^3"},
    {eQuantityKindTime, true, "s"},
    {eQuantityKindAngle, false, "\xC2\xB0"},
    {eQuantityKindPercent, true, "%"},
    {eQuantityKindNone, true, ""},
    {eQuantityKindCount, true, ""},
    {12, true, ""},
  };
  for (const auto& c : micrometreCases)
  {
    EXPECT_EQ(units.GetUnitText(c.mKind, c.mMicroSign), c.mText) << c.mKind;
    EXPECT_EQ(units.GetQuantityUnitText(uint64_t(c.mKind), c.mMicroSign), c.mText) << c.mKind;
  }

  EXPECT_EQ(units.GetUnitText(-1, true), "");

  units.SetDisplayUnits("nm", "us");
  EXPECT_EQ(units.GetUnitText(eQuantityKindSpeed, true), "nm/\xC2\xB5s");
  EXPECT_EQ(units.GetUnitText(eQuantityKindAcceleration, false), "nm/us^2");
  units.SetDisplayUnits("m", "min");
  EXPECT_EQ(units.GetUnitText(eQuantityKindSpeed, true), "m/min");
}

TEST(kxApplicationUnitImpl, RegisteredKindsShowTheirText)
{
  kxApplicationUnitImpl units;
  EXPECT_EQ(units.GetQuantityUnitText(kFirstRegistered, true), "error");
  EXPECT_EQ(units.ParseUnitText("counts/pixel"), kFirstRegistered);
  EXPECT_EQ(units.GetQuantityUnitText(kFirstRegistered, false), "counts/pixel");
  EXPECT_EQ(units.GetQuantityUnitText(kFirstRegistered + 1, false), "error");
}

TEST(kxApplicationUnitImpl, FormatsWithThreeSignificantDigits)
{
  kxApplicationUnitImpl units;
  const float infinity = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct cCase
  {
    float mValue;
    uint64_t mKind;
    const char* mText;
  };
  // 0.001234 is still written plainly, but 0.0001234 and 12345 take an exponent. Counts instead
  // round to whole numbers, halves away from zero, and stay plain up to at least 999999. Zero
  // loses its minus sign, and infinities are written "NaN" like a real NaN.
  const cCase cases[] = {
    {0.0f, eQuantityKindLength, "0.00"},
    {-0.0f, eQuantityKindLength, "0.00"},
    {1.0f, eQuantityKindLength, "1.00"},
    {-1.0f, eQuantityKindLength, "-1.00"},
    {1.5f, eQuantityKindLength, "1.50"},
    {12.345f, eQuantityKindLength, "12.3"},
    {123.45f, eQuantityKindLength, "123"},
    {-0.5f, eQuantityKindLength, "-0.500"},
    {0.001234f, eQuantityKindLength, "0.00123"},
    // Four-digit values are cut to whole numbers.
    {1234.7f, eQuantityKindLength, "1234"},
    {-1234.7f, eQuantityKindLength, "-1235"},
    // Rounding that reaches the next power of ten is formatted afresh.
    {999.6f, eQuantityKindLength, "1000"},
    {9.996f, eQuantityKindLength, "10.0"},
    {0.99996f, eQuantityKindLength, "1.00"},
    {12345.0f, eQuantityKindLength, "1.23e4"},
    {-12345.0f, eQuantityKindLength, "-1.23e4"},
    {0.0001234f, eQuantityKindLength, "1.23e-4"},
    // The mantissa is not brought back below 10 after rounding.
    {99999.0f, eQuantityKindLength, "10.00e4"},
    {12.5f, eQuantityKindCount, "13"},
    {-12.5f, eQuantityKindCount, "-13"},
    {0.4f, eQuantityKindCount, "0"},
    {999999.4f, eQuantityKindCount, "999999"},
    {2000000.0f, eQuantityKindCount, "2.00e6"},
    {infinity, eQuantityKindLength, "NaN"},
    {-infinity, eQuantityKindCount, "NaN"},
    {nan, eQuantityKindLength, "NaN"},
    {nan, eQuantityKindCount, "NaN"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(units.FormatValue(c.mValue, c.mKind), Displayed(c.mText)) << c.mValue;
}

TEST(kxApplicationUnitImpl, FormatsWithTheResolutionLimit)
{
  kxApplicationUnitImpl units;
  struct cCase
  {
    float mValue;
    int16_t mResolution;
    const char* mText;
  };
  // mResolution is the power of ten of the finest digit to show: -1 means tenths, so 0.06 becomes
  // 0.1 and -0.04 a zero without its minus sign. It takes digits away from the usual three and
  // adds none. Plain whole digits stay, so 12.345 at 2 is still "12", while in the exponent form
  // 12345 at 3 stops at the thousands, 1.2e4, and at 5 one digit is left.
  const cCase cases[] = {
    {0.001234f, -2, "0.00"}, {3.14159f, -1, "3.1"},
    {0.06f, -1, "0.1"},      {0.04f, -1, "0.0"},
    {-0.04f, -1, "0.0"},     {1.0f, 0, "1"},
    {0.0f, -1, "0.0"},       {12.345f, 0, "12"},
    {12.345f, 2, "12"},      {1234.7f, -1, "1234"},
    {12345.0f, 2, "1.23e4"}, {12345.0f, 3, "1.2e4"},
    {12345.0f, 5, "1e4"},    {std::numeric_limits<float>::infinity(), -2, "NaN"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(units.FormatValue(c.mValue, eQuantityKindLength, c.mResolution), Displayed(c.mText))
      << c.mValue << " " << c.mResolution;
}

TEST(kxApplicationUnitImpl, PrecisionStaysWithinThreeToSixDigits)
{
  kxApplicationUnitImpl units;
  cCountingObserver observer(units.GetSubject());

  // 3 is the starting precision, so nothing changes and the observer is not called.
  units.SetPrecision(3);
  EXPECT_EQ(observer.mUpdates, 0);
  // 10 is limited to 6, so the later SetPrecision(6) is no change; -4 is raised to 3.
  units.SetPrecision(10);
  EXPECT_EQ(observer.mUpdates, 1);
  EXPECT_EQ(units.FormatValue(1.5f, eQuantityKindLength), Displayed("1.50000"));
  EXPECT_EQ(units.FormatValue(1234.5f, eQuantityKindLength), Displayed("1234.50"));
  EXPECT_EQ(units.FormatValue(12345.0f, eQuantityKindLength), Displayed("1.23450e4"));
  units.SetPrecision(6);
  EXPECT_EQ(observer.mUpdates, 1);
  units.SetPrecision(-4);
  EXPECT_EQ(observer.mUpdates, 2);
  EXPECT_EQ(units.FormatValue(1.5f, eQuantityKindLength), Displayed("1.50"));
  units.SetPrecision(4);
  EXPECT_EQ(units.FormatValue(1234.7f, eQuantityKindLength), "1235");
}

TEST(kxApplicationUnitImpl, DisplayUnitChangesNotifyTheSubject)
{
  kxApplicationUnitImpl units;
  cCountingObserver observer(units.GetSubject());

  // A unit that is already set and a name that is not known both leave the state alone and notify
  // nobody.
  units.SetDisplayUnits("um", "s");
  units.SetDisplayUnits("xx", "yy");
  units.SetInternalLengthUnit("um");
  units.SetInternalLengthUnit("xx");
  EXPECT_EQ(observer.mUpdates, 0);
  EXPECT_EQ(units.GetLengthUnitName(), "um");
  EXPECT_EQ(units.GetTimeUnitName(), "s");
  EXPECT_EQ(units.GetInternalLengthUnitName(), "um");

  // The two names are judged separately: the known length is taken, the unknown time keeps its old
  // unit, and one notification covers the call.
  units.SetDisplayUnits("mm", "yy");
  EXPECT_EQ(observer.mUpdates, 1);
  EXPECT_EQ(units.GetLengthUnitName(), "mm");
  EXPECT_EQ(units.GetTimeUnitName(), "s");
  units.SetDisplayUnits("mm", "h");
  EXPECT_EQ(observer.mUpdates, 2);
  EXPECT_EQ(units.GetTimeUnitName(), "h");

  units.SetInternalLengthUnit("nm");
  EXPECT_EQ(observer.mUpdates, 3);
  EXPECT_EQ(units.GetInternalLengthUnitName(), "nm");
  // Now 1500000 nm are 1.5 mm. FormatInternalValue, below, converts first and then formats, while
  // FormatValue takes a value that is already in display units.
  EXPECT_FLOAT_EQ(units.FromInternal(1500000.0f, eQuantityKindLength), 1.5f);
  EXPECT_FLOAT_EQ(units.ToInternal(1.5f, eQuantityKindLength), 1500000.0f);
  EXPECT_EQ(units.FormatInternalValue(1500000.0f, eQuantityKindLength), Displayed("1.50"));
}

TEST(kxApplicationUnitImpl, LastDigitExponent)
{
  kxApplicationUnitImpl units;
  // The result is the power of ten of the last non-zero digit among the first three: 0.0125 ends
  // in 5 * 10^-4, 1250 in 5 * 10^1, and 12345 is seen as 123 hundreds. Zero, infinity and NaN have
  // no such digit and give 0.
  const std::pair<float, int16_t> cases[] = {
    {0.0125f, -4},
    {0.012f, -3},
    {0.01f, -2},
    {-0.0125f, -4},
    {1250.0f, 1},
    {1.0f, 0},
    {0.0f, 0},
    {5.0f, 0},
    {12345.0f, 2},
    {std::numeric_limits<float>::infinity(), 0},
    {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(units.GetLastDigitExponent(c.first), c.second) << c.first;
}

TEST(kxApplicationUnitImpl, ParsesUnitTextsAndRegistersUnknownOnes)
{
  // One object serves all the rows, so their order matters: a new unknown text takes the next
  // number, and a repeated one gets its first number back. The spelling "um" is read as a length,
  // but the one with the micro sign is registered like a foreign text.
  kxApplicationUnitImpl units;
  struct cCase
  {
    const char* mText;
    uint64_t mKind;
    int32_t mLengthIndex;
    int32_t mTimeIndex;
  };
  // -1: the text names no such unit, so the index stays as it was.
  const cCase cases[] = {
    {"", eQuantityKindNone, -1, -1},
    {"\xC2\xB0", eQuantityKindAngle, -1, -1},
    {"%", eQuantityKindPercent, -1, -1},
    {"um", eQuantityKindLength, 2, -1},
    {"m", eQuantityKindLength, 0, -1},
    {"min", eQuantityKindTime, -1, 2},
    {"mm^2", eQuantityKindArea, 1, -1},
    {"nm^3", eQuantityKindVolume, 3, -1},
    {"um/s", eQuantityKindSpeed, 2, 3},
    {"m/d", eQuantityKindSpeed, 0, 0},
    {"mm/ms^2", eQuantityKindAcceleration, 1, 4},
    {"1/um", eQuantityKindPerLength, 2, -1},
    {"1/10um", eQuantityKindPerTenLengths, 2, -1},
    {"1/10nm", eQuantityKindPerTenLengths, 3, -1},
    {"\xC2\xB5m", kFirstRegistered, -1, -1},
    // The length is stored before the unknown power sends it to the register.
    {"um^4", kFirstRegistered + 1, 2, -1},
    {"s^2", kFirstRegistered + 2, -1, -1},
    {"^", kFirstRegistered + 3, -1, -1},
    {"\xC2\xB5m", kFirstRegistered, -1, -1},
    {"um/s/s", kFirstRegistered + 4, -1, -1},
    {"mm/s^3", kFirstRegistered + 5, -1, -1},
    {"1/s", kFirstRegistered + 6, -1, -1},
    {"/", kFirstRegistered + 7, -1, -1},
    {"1//um", kFirstRegistered + 8, -1, -1},
    {"um^4", kFirstRegistered + 1, 2, -1},
  };
  for (const auto& c : cases)
  {
    // Starting from -1 in each row shows which indices were written.
    int32_t lengthIndex = -1;
    int32_t timeIndex = -1;
    EXPECT_EQ(units.ParseUnitText(c.mText, lengthIndex, timeIndex), c.mKind) << c.mText;
    EXPECT_EQ(lengthIndex, c.mLengthIndex) << c.mText;
    EXPECT_EQ(timeIndex, c.mTimeIndex) << c.mText;
  }
  EXPECT_EQ(units.ParseUnitText("mm/min"), eQuantityKindSpeed);
  // The rows registered nine different texts, numbers 1000 to 1008, and "mm/min" is known and
  // takes none.
  EXPECT_EQ(units.ParseUnitText("pixels"), kFirstRegistered + 9);
}

TEST(kxApplicationUnitImpl, ToInternalFromTheUnitsATextNames)
{
  kxApplicationUnitImpl units;
  // The display units play no part.
  units.SetDisplayUnits("nm", "h");
  struct cCase
  {
    const char* mText;
    float mValue;
    float mInternal;
  };
  // The factors come from the text: 1 mm/ms^2 is 1000 um over 1e-6 s^2, or 1e9 um/s^2. A text that
  // is no known unit leaves the value alone, even "um^4", which begins with a known length.
  const cCase cases[] = {
    {"mm", 1.5f, 1500.0f},     {"um", 1.5f, 1.5f},        {"min", 2.0f, 120.0f},
    {"s", 2.0f, 2.0f},         {"mm^2", 1.0f, 1.0e6f},    {"m^3", 1.0f, 1.0e18f},
    {"mm/min", 0.06f, 1.0f},   {"mm/ms^2", 1.0f, 1.0e9f}, {"1/mm", 5000.0f, 5.0f},
    {"1/10mm", 5000.0f, 5.0f}, {"%", 7.0f, 7.0f},         {"", 7.0f, 7.0f},
    {"\xC2\xB5m", 7.0f, 7.0f}, {"um^4", 7.0f, 7.0f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(units.ToInternal(c.mValue, c.mText), c.mInternal) << c.mText;
}
