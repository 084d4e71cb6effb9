/*
 * Checks a point in time held as a Julian day number and a count of nanoseconds within that day:
 * its texts, parsing, calendar conversion, carrying, arithmetic and clock reading. Make builds
 * values through the setters, and Sample gives the moment that the text tests share. The tests of
 * the current time compare against LocalTime, which goes through localtime_r, and they do so while
 * a kxScopedTimeZone is alive, since both sides must use the same zone. The tests share constants
 * but no changing state.
 */
#include <cstdint>
#include <cstdlib>
#include <chrono>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxScopedTimeZone.h"
#include "kxTimeInfo.h"

namespace
{
// 24 * 3600 * 10^9. The nanoseconds of a day run from 0 to kDay - 1.
constexpr int64_t kDay = 86400000000000;

// The day has to be set first: SetNanoseconds carries whole days into it, so Make(100, -1) is day
// 99 with kDay - 1 nanoseconds. Setting the day afterwards would overwrite that carry.
kxTimeInfo Make(int32_t julianDay, int64_t nanoseconds)
{
  kxTimeInfo value;
  value.SetJulianDay(julianDay);
  value.SetNanoseconds(nanoseconds);
  return value;
}

// 2024-03-05 14:07:09.250
kxTimeInfo Sample()
{
  return Make(2460375, 50829250000000);
}

// The local time of `seconds` since 1970, as the program's own value.
kxTimeInfo LocalTime(std::time_t seconds)
{
  std::tm local{};
  localtime_r(&seconds, &local);
  // tm_year counts from 1900 and tm_mon from 0. The last factor is 64 bits wide because the
  // seconds of a day times 10^9 would overflow an int.
  return Make(kxTimeInfo::DateToJulianDay(1900 + local.tm_year, 1 + local.tm_mon, local.tm_mday),
              (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * int64_t{1000000000});
}

// UTC+13 and UTC-11: at any moment the local date of one of them differs
// from the UTC date.
const char* const kFarZones[] = {"XYZ-13", "XYZ+11"};
} // namespace

TEST(kxTimeInfo, WritesLogAndFileNameTextsInEitherOrder)
{
  // Both texts are asked of one value in both orders, so a text kept from one call and handed out
  // by the next would fail.
  const kxTimeInfo first = Sample();
  EXPECT_EQ(first.ToText(), "2024-03-05 14:07:09.250");
  EXPECT_EQ(first.ToFileNameText(), "2024-03-05T14-07-09.250");
  EXPECT_EQ(first.ToText(), "2024-03-05 14:07:09.250");

  const kxTimeInfo second = Sample();
  EXPECT_EQ(second.ToFileNameText(), "2024-03-05T14-07-09.250");
  EXPECT_EQ(second.ToText(), "2024-03-05 14:07:09.250");
  EXPECT_EQ(second.GetDateText('/'), "2024/03/05");
  EXPECT_EQ(second.GetDateText('-'), "2024-03-05");
}

TEST(kxTimeInfo, TextsFollowEveryChangeOfTheValue)
{
  kxTimeInfo value = Sample();
  EXPECT_EQ(value.ToText(), "2024-03-05 14:07:09.250");
  value.AddMilliseconds(1);
  EXPECT_EQ(value.ToText(), "2024-03-05 14:07:09.251");
  value.AddDays(1);
  EXPECT_EQ(value.ToText(), "2024-03-06 14:07:09.251");
  value = Sample();
  EXPECT_EQ(value.ToText(), "2024-03-05 14:07:09.250");
}

TEST(kxTimeInfo, MillisecondMicrosecondAndNanosecondFormsKeepApart)
{
  kxTimeInfo value = Make(2460375, 50829250375125);
  EXPECT_EQ(value.GetTimeText(':', '.'), "14:07:09.250");
  EXPECT_EQ(value.GetTimeTextMicroseconds(':', '.'), "14:07:09.250375");
  EXPECT_EQ(value.GetTimeText(':', '.'), "14:07:09.250");
  EXPECT_EQ(value.GetTimeTextMicroseconds(':', ','), "14:07:09,250375");
  EXPECT_EQ(value.ToTextNanoseconds(), "2024-03-05 14:07:09.250375125");
  EXPECT_EQ(value.GetTimeTextNanoseconds('-', ','), "14-07-09,250375125");
  EXPECT_EQ(value.ToText(), "2024-03-05 14:07:09.250");
  value.AddMicroseconds(1);
  EXPECT_EQ(value.GetTimeTextMicroseconds(':', '.'), "14:07:09.250376");
  EXPECT_EQ(value.ToTextNanoseconds(), "2024-03-05 14:07:09.250376125");

  EXPECT_EQ(value.GetHourText(), "14");
  EXPECT_EQ(value.GetMinuteText(), "07");
  EXPECT_EQ(value.GetSecondText(), "09");
  EXPECT_EQ(value.GetMillisecondText(), "250");
  EXPECT_EQ(value.GetMicrosecondText(), "250376");
  EXPECT_EQ(value.GetNanosecondText(), "250376125");
}

TEST(kxTimeInfo, ConvertsBetweenDatesAndDayNumbers)
{
  struct Case
  {
    int32_t year, month, day, julianDay;
    const char* dateText;
  };
  // The Gregorian calendar is carried back before 1582 and has a year 0, so day 0 is 24 November
  // -4713 and the days before it are negative. Years are written with at least two digits, hence
  // "05" and "-44".
  const std::vector<Case> cases = {
    {2000, 1, 1, 2451545, "2000-01-01"},   {1900, 1, 1, 2415021, "1900-01-01"},
    {1970, 1, 1, 2440588, "1970-01-01"},   {2024, 2, 29, 2460370, "2024-02-29"},
    {1582, 10, 15, 2299161, "1582-10-15"}, {-4713, 11, 24, 0, "-4713-11-24"},
    {-4713, 11, 23, -1, "-4713-11-23"},    {5, 6, 7, 1723044, "05-06-07"},
    {-44, 3, 15, 1705063, "-44-03-15"},
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(kxTimeInfo::DateToJulianDay(c.year, c.month, c.day), c.julianDay) << c.dateText;
    int32_t year = 0, month = 0, day = 0;
    kxTimeInfo::JulianDayToDate(c.julianDay, year, month, day);
    EXPECT_EQ(year, c.year) << c.dateText;
    EXPECT_EQ(month, c.month) << c.dateText;
    EXPECT_EQ(day, c.day) << c.dateText;
    kxTimeInfo value;
    value.SetJulianDay(c.julianDay);
    EXPECT_EQ(value.GetDateText('-'), c.dateText);
  }
  // Out-of-range months and days carry.
  EXPECT_EQ(kxTimeInfo::DateToJulianDay(2024, 2, 30), kxTimeInfo::DateToJulianDay(2024, 3, 1));
  EXPECT_EQ(kxTimeInfo().GetDateText('-'), "-4713-11-24");
}

TEST(kxTimeInfo, CarriesMonthsOfAnyCountIntoTheYear)
{
  struct Case
  {
    int32_t year, month, carriedYear, carriedMonth;
  };
  // Month 0 is the December before, and month -12 lies twelve months further back, so from 2023 it
  // is 2021-12. Month 27 is two years and month 3, so year -10000 becomes -9998.
  const std::vector<Case> cases = {
    {2023, 13, 2024, 1}, {2023, 14, 2024, 2},  {2023, 15, 2024, 3},   {2023, 25, 2025, 1},
    {2023, 0, 2022, 12}, {2023, -1, 2022, 11}, {2023, -12, 2021, 12}, {-10000, 27, -9998, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kxTimeInfo::DateToJulianDay(c.year, c.month, 1),
              kxTimeInfo::DateToJulianDay(c.carriedYear, c.carriedMonth, 1))
      << c.year << "-" << c.month;
  EXPECT_EQ(kxTimeInfo("2023-15-01").GetDateText('-'), "2024-03-01");
}

TEST(kxTimeInfo, KeepsDatesLongBeforeYearZeroOnTheCalendar)
{
  for (const char* text : {"-4801-01-01", "-4801-12-31", "-10000-06-15", "-10000-02-29", "-123456-03-01"})
  {
    const kxTimeInfo value(text);
    EXPECT_EQ(value.GetDateText('-'), text);
    EXPECT_EQ(kxTimeInfo(value.GetDateText('-')), value) << text;
  }
  // Neighbouring days stay one day apart across the far past: year -10000 is
  // a leap year, year -4801 is not.
  EXPECT_EQ(kxTimeInfo::DateToJulianDay(-10000, 3, 1) - kxTimeInfo::DateToJulianDay(-10000, 2, 28), 2);
  EXPECT_EQ(kxTimeInfo::DateToJulianDay(-4801, 3, 1) - kxTimeInfo::DateToJulianDay(-4801, 2, 28), 1);
  EXPECT_EQ(kxTimeInfo::DateToJulianDay(-4800, 1, 1) - kxTimeInfo::DateToJulianDay(-4801, 12, 31), 1);
}

// Parse changes just the part it finds. A date needs year, month and day with '-' between them, or
// it is ignored; a time alone keeps the date. Missing seconds count as 0, as does a field that is
// no number, so "xx:07" is 00:07. A fourth field holds milliseconds. Values out of range carry:
// 25:30 is 01:30 on the next day. Two blanks between date and time give midnight, not the old
// time.
TEST(kxTimeInfo, ParsesWhatIsFoundAndKeepsTheRest)
{
  struct Case
  {
    const char* text;
    const char* expected;
  };
  // Every row starts from 2001-02-03 04:05:06.789.
  const std::vector<Case> cases = {
    {"2024-03-05 14:07:09.250", "2024-03-05 14:07:09.250"},
    {" \t2024-03-05 14:07:09.250 ignored\n", "2024-03-05 14:07:09.250"},
    {"14:07", "2001-02-03 14:07:00.000"},
    {"2024-03-05", "2024-03-05 04:05:06.789"},
    {"25:30", "2001-02-04 01:30:00.000"},
    {"2024-03-05  14:07", "2024-03-05 00:00:00.000"},
    {"2024/03/05", "2001-02-03 04:05:06.789"},
    {"2024-03", "2001-02-03 04:05:06.789"},
    {"-0044-03-15", "-44-03-15 04:05:06.789"},
    {"-44-03", "2001-02-03 04:05:06.789"},
    {"2024-02-30", "2024-03-01 04:05:06.789"},
    {"12:30:45:250", "2001-02-03 12:30:45.250"},
    {"12:30:45.5", "2001-02-03 12:30:45.500"},
    {"1:2:3:4:5", "2001-02-03 00:00:00.000"},
    {"xx:07", "2001-02-03 00:07:00.000"},
    {"0:0:-0.0015", "2001-02-02 23:59:59.998"},
    // Saturates at the least 64-bit count of nanoseconds, 106752 days and
    // 00:12:43.145224192 before the day's start.
    {"0:0:-1e30", "1708-10-25 00:12:43.145"},
    {"", "2001-02-03 04:05:06.789"},
    {"   ", "2001-02-03 04:05:06.789"},
  };
  for (const Case& c : cases)
  {
    kxTimeInfo value("2001-02-03 04:05:06.789");
    value.Parse(c.text);
    EXPECT_EQ(value.ToText(), c.expected) << '"' << c.text << '"';
  }
  const kxTimeInfo parsed("2024-03-05 14:07:09.250");
  EXPECT_EQ(parsed.GetJulianDay(), 2460375);
  EXPECT_EQ(parsed.GetNanosecondsOfDay(), 50829250000000);
}

TEST(kxTimeInfo, ReadsItsFileNameTextBack)
{
  const kxTimeInfo read = kxTimeInfo::FromFileNameText("2024-03-05T14-07-09.250");
  EXPECT_EQ(read, Sample());
  EXPECT_EQ(kxTimeInfo::FromFileNameText(Sample().ToFileNameText()), Sample());
  // A text with a blank in place of the 'T' is not read; the result equals a default-made value.
  EXPECT_EQ(kxTimeInfo::FromFileNameText("2024-03-05 14-07-09.250"), kxTimeInfo());
}

TEST(kxTimeInfo, CarriesWholeDaysBothWays)
{
  kxTimeInfo midnight = Make(100, 0);
  midnight.AddMilliseconds(-1);
  EXPECT_EQ(midnight.GetJulianDay(), 99);
  EXPECT_EQ(midnight.GetTimeText(':', '.'), "23:59:59.999");

  struct Case
  {
    int64_t nanoseconds;
    int32_t day;
    int64_t nanosecondsOfDay;
  };
  // Negative counts round down to the day before, not toward zero: -2 * kDay - 1 is three days
  // back with kDay - 1 nanoseconds left, while -2 * kDay is exactly two days back.
  const std::vector<Case> cases = {
    {-1, 99, kDay - 1}, {-2 * kDay, 98, 0},     {-2 * kDay - 1, 97, kDay - 1},
    {kDay, 101, 0},     {3 * kDay + 5, 103, 5},
  };
  for (const Case& c : cases)
  {
    const kxTimeInfo value = Make(100, c.nanoseconds);
    EXPECT_EQ(value.GetJulianDay(), c.day) << c.nanoseconds;
    EXPECT_EQ(value.GetNanosecondsOfDay(), c.nanosecondsOfDay) << c.nanoseconds;
  }

  kxTimeInfo value = Make(100, 0);
  value.SetMilliseconds(86400000 + 1);
  EXPECT_EQ(value, Make(101, 1000000));
  value.SetMicroseconds(-1);
  EXPECT_EQ(value, Make(100, kDay - 1000));
  // Day 100 is 3 March -4712, just past that leap year's 29 February, so the two years that follow
  // add 365 days each.
  value.AddYears(2);
  EXPECT_EQ(value.GetJulianDay(), 100 + 730);
}

TEST(kxTimeInfo, PlusAndMinusLeaveTheOriginalAlone)
{
  const kxTimeInfo start = Make(100, kDay - 1000000);
  EXPECT_EQ(start.PlusMilliseconds(2), Make(101, 1000000));
  EXPECT_EQ(start.PlusMicroseconds(1000), Make(101, 0));
  EXPECT_EQ(start.PlusNanoseconds(-kDay), Make(99, kDay - 1000000));
  EXPECT_EQ(start.MinusMilliseconds(-2), Make(101, 1000000));
  EXPECT_EQ(start.MinusMicroseconds(86400000000), Make(99, kDay - 1000000));
  EXPECT_EQ(start.MinusNanoseconds(kDay - 1000000), Make(100, 0));
  EXPECT_EQ(start, Make(100, kDay - 1000000));

  // Counts at the ends of the 64-bit range come back exactly.
  const int64_t most = std::numeric_limits<int64_t>::max();
  // The least value has no positive counterpart in 64 bits, so subtracting it cannot be done by
  // adding its negation. The greatest count of milliseconds is about 1.07e11 days, far more than a
  // 32-bit day number holds, yet the way back must end at the start.
  const int64_t least = std::numeric_limits<int64_t>::min();
  EXPECT_EQ(start.PlusMilliseconds(most).MinusMilliseconds(most), start);
  EXPECT_EQ(start.PlusNanoseconds(least).MinusNanoseconds(least), start);
}

TEST(kxTimeInfo, MeasuresDifferencesTruncatingTowardZero)
{
  const kxTimeInfo before = Make(100, kDay - 1000000); // 23:59:59.999
  const kxTimeInfo after = Make(101, 1000000);         // 00:00:00.001
  EXPECT_EQ(after.GetMillisecondsSince(before), 2);
  EXPECT_EQ(before.GetMillisecondsSince(after), -2);
  EXPECT_EQ(after.GetMicrosecondsSince(before), 2000);
  EXPECT_EQ(after.GetNanosecondsSince(before), 2000000);
  EXPECT_EQ(Make(100, 1999999).GetMillisecondsSince(Make(100, 0)), 1);
  EXPECT_EQ(Make(100, 0).GetMillisecondsSince(Make(100, 1999999)), -1);
  // The day part counts whole days; only the time-of-day part is truncated.
  const kxTimeInfo lateInDay = Make(100, kDay - 500000); // 23:59:59.9995
  // The day part is 86400000 ms and the time part -86399999.5 ms, cut to -86399999, so the result
  // is 1 although the gap is half a millisecond.
  EXPECT_EQ(Make(101, 0).GetMillisecondsSince(lateInDay), 1);
  EXPECT_EQ(Make(101, 0).GetMicrosecondsSince(Make(100, kDay - 500)), 1);

  // Far apart values neither wrap nor overflow: 300 years of nanoseconds
  // pass the 64-bit range and saturate, the coarser units stay exact.
  const int64_t most = std::numeric_limits<int64_t>::max();
  const int64_t least = std::numeric_limits<int64_t>::min();
  const kxTimeInfo early = Make(2451545, 0);
  const kxTimeInfo late = Make(2451545 + 300 * 365, 0);
  // 109500 days are about 9.46e18 ns, above the 64-bit limit of about 9.22e18.
  EXPECT_EQ(late.GetNanosecondsSince(early), most);
  EXPECT_EQ(early.GetNanosecondsSince(late), least);
  EXPECT_EQ(late.GetMicrosecondsSince(early), int64_t{300 * 365} * 86400000000);
  const kxTimeInfo first = Make(std::numeric_limits<int32_t>::min(), 0);
  const kxTimeInfo last = Make(std::numeric_limits<int32_t>::max(), 0);
  // The day numbers differ by 2^32 - 1, which does not fit a signed 32-bit number, so they have to
  // be widened before subtracting. In milliseconds the span is about 3.7e17 and fits; in
  // microseconds it is a thousand times more and saturates.
  EXPECT_EQ(last.GetMillisecondsSince(first), int64_t{0xFFFFFFFF} * 86400000);
  EXPECT_EQ(last.GetMicrosecondsSince(first), most);
  EXPECT_EQ(first.GetMicrosecondsSince(last), least);

  EXPECT_TRUE(after.IsLater(before));
  EXPECT_FALSE(before.IsLater(after));
  EXPECT_TRUE(before.IsEarlier(after));
  EXPECT_TRUE(Make(100, 5).IsLater(Make(100, 4)));
  EXPECT_FALSE(Make(100, 5).IsLater(Make(100, 5)));
  EXPECT_FALSE(Make(100, 5).IsEarlier(Make(100, 5)));
  EXPECT_FALSE(Make(100, 5) == Make(101, 5));
}

TEST(kxTimeInfo, AddsSubtractsAndScalesWholeValues)
{
  const int64_t hour = 3600000000000;
  EXPECT_EQ(Make(10, 20 * hour) + Make(5, 6 * hour), Make(16, 2 * hour));
  EXPECT_EQ(Make(10, 2 * hour) - Make(5, 6 * hour), Make(4, 20 * hour));
  // Half of day 2451545 is day 1225772 and half a day, plus half of 12 hours.
  EXPECT_EQ(0.5 * Make(2451545, 12 * hour), Make(1225772, 18 * hour));
  EXPECT_EQ(2.0 * Make(10, 13 * hour), Make(21, 2 * hour));
}

// The precise wall clock in seconds. std::time reads a coarse clock that can
// lag the one SetNow reads by a few milliseconds at a second boundary.
static std::time_t PreciseNow()
{
  return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
}

TEST(kxTimeInfo, NowIsLocalTimeToTheMillisecond)
{
  for (const char* zoneName : kFarZones)
  {
    // POSIX zone texts count hours west of Greenwich, so "XYZ-13" is 13 hours ahead of UTC. The
    // object lives to the end of the loop body, so SetNow and LocalTime work in the same zone.
    kxScopedTimeZone zone(zoneName);
    const std::time_t before = PreciseNow();
    kxTimeInfo now;
    now.SetNow();
    const std::time_t after = PreciseNow();
    // before and after have lost their fractions of a second, so now may lie almost a second past
    // after; that is why the upper bound is after + 1.
    EXPECT_FALSE(now.IsEarlier(LocalTime(before))) << zoneName;
    EXPECT_TRUE(now.IsEarlier(LocalTime(after + 1))) << zoneName;
  }
}

TEST(kxTimeInfo, TodayKeepsTheTimeOfDay)
{
  for (const char* zoneName : kFarZones)
  {
    kxScopedTimeZone zone(zoneName);
    const std::time_t before = PreciseNow();
    kxTimeInfo today = Make(0, 12345);
    today.SetToday();
    const std::time_t after = PreciseNow();
    // The date may change between the two clock readings at midnight, so the day is just held
    // between them.
    EXPECT_GE(today.GetJulianDay(), LocalTime(before).GetJulianDay()) << zoneName;
    EXPECT_LE(today.GetJulianDay(), LocalTime(after).GetJulianDay()) << zoneName;
    EXPECT_EQ(today.GetNanosecondsOfDay(), 12345);
  }
}
