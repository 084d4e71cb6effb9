#include "kxTimeInfo.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <utility>
#include <vector>

#include "kxStringConvert.h"
#include "kxStringTools.h"

namespace
{
constexpr int64_t kNanosecondsPerDay = 86400000000000;
constexpr int64_t kNanosecondsPerSecond = 1000000000;
constexpr int64_t kNanosecondsPerMinute = 60 * kNanosecondsPerSecond;
constexpr int64_t kNanosecondsPerHour = 60 * kNanosecondsPerMinute;
// 1900-01-01, the day taken when the clock cannot be read as local time.
constexpr int32_t kFallbackDay = 2415021;

int64_t FloorDivide(int64_t value, int64_t divisor)
{
  int64_t quotient = value / divisor;
  if (value % divisor != 0 && (value < 0) != (divisor < 0))
    --quotient;
  return quotient;
}

// Day numbers beyond 32 bits wrap instead of overflowing.
int32_t WrapDay(int64_t day)
{
  return static_cast<int32_t>(static_cast<uint32_t>(day));
}

// `count` units split into whole days and the nanoseconds of the rest, so
// that no product overflows whatever the count: the remainder comes from the
// division itself, never from multiplying the days back.
std::pair<int64_t, int64_t> SplitIntoDays(int64_t count, int64_t unitNanoseconds)
{
  const int64_t unitsPerDay = kNanosecondsPerDay / unitNanoseconds;
  int64_t days = count / unitsPerDay;
  int64_t rest = count % unitsPerDay;
  if (rest < 0)
  {
    rest += unitsPerDay;
    --days;
  }
  return {days, rest * unitNanoseconds};
}

// The difference of two values in units of `unitNanoseconds`, truncated
// toward zero and computed in 128 bits; beyond the 64-bit range it saturates.
// Days and time of day are converted apart: the time-of-day difference is
// truncated on its own, so 00:00:00.000 against 23:59:59.9995 of the day
// before is 1 ms, not 0. Computed in 128 bits and saturated.
int64_t DifferenceInUnits(int32_t day, int64_t nanoseconds, int32_t otherDay, int64_t otherNanoseconds,
                          int64_t unitNanoseconds)
{
  const __int128 units =
    static_cast<__int128>(int64_t{day} - otherDay) * (kNanosecondsPerDay / unitNanoseconds) +
    (nanoseconds - otherNanoseconds) / unitNanoseconds;
  if (units > std::numeric_limits<int64_t>::max())
    return std::numeric_limits<int64_t>::max();
  if (units < std::numeric_limits<int64_t>::min())
    return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(units);
}

// Decimal text, padded with "0" on the left to `width` (a minus sign counts).
kxString PadNumber(int64_t value, size_t width)
{
  kxString text = kxToString(value);
  if (text.size() < width)
    text.insert(0, width - text.size(), '0');
  return text;
}

// The local calendar time of `seconds` since 1970; false when the runtime
// cannot convert it.
bool ToLocalTime(std::time_t seconds, std::tm& local)
{
  return localtime_r(&seconds, &local) != nullptr;
}

int32_t JulianDayOf(const std::tm& local)
{
  return kxTimeInfo::DateToJulianDay(1900 + local.tm_year, 1 + local.tm_mon, local.tm_mday);
}

// Truncates toward zero; values beyond the 64-bit range saturate instead of
// being undefined, and NaN gives 0.
int64_t TruncateToInt64(double value)
{
  constexpr double limit = 9.2e18;
  if (std::isnan(value))
    return 0;
  if (value >= limit)
    return std::numeric_limits<int64_t>::max();
  if (value <= -limit)
    return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}
} // namespace

kxTimeInfo::kxTimeInfo(const kxString& text)
{
  Parse(text);
}

kxTimeInfo::~kxTimeInfo() = default;

void kxTimeInfo::SetNow()
{
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  SetLocalTime(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}

void kxTimeInfo::SetLocalTime(int64_t millisecondsSinceEpoch)
{
  const int64_t seconds = FloorDivide(millisecondsSinceEpoch, 1000);
  std::tm local{};
  if (!ToLocalTime(static_cast<std::time_t>(seconds), local))
  {
    mDay = kFallbackDay;
    return;
  }
  mDay = JulianDayOf(local);
  const int64_t secondOfDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  mNanoseconds = (secondOfDay * 1000 + (millisecondsSinceEpoch - seconds * 1000)) * 1000000;
  Normalize();
}

void kxTimeInfo::SetToday()
{
  std::tm local{};
  mDay = ToLocalTime(std::time(nullptr), local) ? JulianDayOf(local) : kFallbackDay;
}

void kxTimeInfo::Parse(const kxString& text)
{
  const std::vector<kxString> pieces = kxSplit(kxTrim(text), " ");
  if (pieces.size() >= 2)
  {
    ParseDate(pieces[0]);
    ParseTime(pieces[1]);
  }
  else if (pieces.size() == 1)
  {
    if (kxContainsSubstring(pieces[0], ":"))
      ParseTime(pieces[0]);
    else
      ParseDate(pieces[0]);
  }
}

void kxTimeInfo::ParseDate(const kxString& piece)
{
  const kxString trimmed = kxTrim(piece);
  std::vector<kxString> parts = kxSplit(trimmed, "-", false, false);
  const bool negativeYear = kxStartsWith(trimmed, "-");
  if (negativeYear)
    parts.erase(parts.begin());
  if (parts.size() != 3)
    return;
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  kxFromString(parts[0], year);
  kxFromString(parts[1], month);
  kxFromString(parts[2], day);
  mDay = DateToJulianDay(negativeYear ? -year : year, month, day);
}

void kxTimeInfo::ParseTime(const kxString& piece)
{
  const std::vector<kxString> parts = kxSplit(kxTrim(piece), ":", false, false);
  if (parts.size() < 2 || parts.size() > 4)
  {
    mNanoseconds = 0;
    return;
  }
  uint32_t hours = 0;
  uint32_t minutes = 0;
  double seconds = 0.0;
  double milliseconds = 0.0;
  kxFromString(parts[0], hours);
  kxFromString(parts[1], minutes);
  if (parts.size() > 2)
    kxFromString(parts[2], seconds);
  if (parts.size() > 3)
    kxFromString(parts[3], milliseconds);
  const double rest = seconds * 1e9 + milliseconds * 1e6;
  mNanoseconds = 0;
  AddUnits(int64_t{hours} * 60 + minutes, kNanosecondsPerMinute);
  AddUnits(TruncateToInt64(rest < 0 ? rest - 0.5 : rest + 0.5), 1);
}

kxTimeInfo kxTimeInfo::FromFileNameText(const kxString& text)
{
  const size_t t = text.find('T');
  if (t == kxString::npos)
    return kxTimeInfo();
  return kxTimeInfo(text.substr(0, t) + " " + kxReplaceAll(text.substr(t + 1), "-", ":"));
}

void kxTimeInfo::SetJulianDay(int32_t day)
{
  mDay = day;
}

void kxTimeInfo::SetMilliseconds(int64_t count)
{
  mNanoseconds = 0;
  AddUnits(count, 1000000);
}

void kxTimeInfo::SetMicroseconds(int64_t count)
{
  mNanoseconds = 0;
  AddUnits(count, 1000);
}

void kxTimeInfo::SetNanoseconds(int64_t count)
{
  mNanoseconds = 0;
  AddUnits(count, 1);
}

void kxTimeInfo::Normalize()
{
  const int64_t days = FloorDivide(mNanoseconds, kNanosecondsPerDay);
  mDay = WrapDay(int64_t{mDay} + days);
  mNanoseconds -= days * kNanosecondsPerDay;
}

void kxTimeInfo::AddUnits(int64_t count, int64_t unitNanoseconds)
{
  const auto [days, nanoseconds] = SplitIntoDays(count, unitNanoseconds);
  mDay = WrapDay(int64_t{mDay} + days);
  mNanoseconds += nanoseconds;
  Normalize();
}

void kxTimeInfo::SubtractUnits(int64_t count, int64_t unitNanoseconds)
{
  const auto [days, nanoseconds] = SplitIntoDays(count, unitNanoseconds);
  mDay = WrapDay(int64_t{mDay} - days);
  mNanoseconds -= nanoseconds;
  Normalize();
}

void kxTimeInfo::AddDays(int32_t days)
{
  mDay = WrapDay(int64_t{mDay} + days);
}

void kxTimeInfo::AddYears(uint32_t years)
{
  mDay = WrapDay(int64_t{mDay} + int64_t{years} * 365);
}

void kxTimeInfo::AddMilliseconds(int64_t count)
{
  AddUnits(count, 1000000);
}

void kxTimeInfo::AddMicroseconds(int64_t count)
{
  AddUnits(count, 1000);
}

void kxTimeInfo::AddNanoseconds(int64_t count)
{
  AddUnits(count, 1);
}

kxTimeInfo kxTimeInfo::ChangedCopy(void (kxTimeInfo::*change)(int64_t, int64_t), int64_t count,
                                   int64_t unitNanoseconds) const
{
  kxTimeInfo result(*this);
  (result.*change)(count, unitNanoseconds);
  return result;
}

kxTimeInfo kxTimeInfo::PlusMilliseconds(int64_t count) const
{
  return ChangedCopy(&kxTimeInfo::AddUnits, count, 1000000);
}

kxTimeInfo kxTimeInfo::PlusMicroseconds(int64_t count) const
{
  return ChangedCopy(&kxTimeInfo::AddUnits, count, 1000);
}

kxTimeInfo kxTimeInfo::PlusNanoseconds(int64_t count) const
{
  return ChangedCopy(&kxTimeInfo::AddUnits, count, 1);
}

kxTimeInfo kxTimeInfo::MinusMilliseconds(int64_t count) const
{
  return ChangedCopy(&kxTimeInfo::SubtractUnits, count, 1000000);
}

kxTimeInfo kxTimeInfo::MinusMicroseconds(int64_t count) const
{
  return ChangedCopy(&kxTimeInfo::SubtractUnits, count, 1000);
}

kxTimeInfo kxTimeInfo::MinusNanoseconds(int64_t count) const
{
  return ChangedCopy(&kxTimeInfo::SubtractUnits, count, 1);
}

kxTimeInfo kxTimeInfo::operator+(const kxTimeInfo& other) const
{
  kxTimeInfo result(*this);
  result.mDay = WrapDay(int64_t{mDay} + other.mDay);
  result.mNanoseconds = mNanoseconds + other.mNanoseconds;
  result.Normalize();
  return result;
}

kxTimeInfo kxTimeInfo::operator-(const kxTimeInfo& other) const
{
  kxTimeInfo result(*this);
  result.mDay = WrapDay(int64_t{mDay} - other.mDay);
  result.mNanoseconds = mNanoseconds - other.mNanoseconds;
  result.Normalize();
  return result;
}

kxTimeInfo operator*(double factor, const kxTimeInfo& value)
{
  double wholeDays = 0.0;
  const double fraction = std::modf(value.GetJulianDay() * factor, &wholeDays);
  kxTimeInfo result(value);
  result.SetJulianDay(WrapDay(TruncateToInt64(wholeDays)));
  result.SetNanoseconds(TruncateToInt64(fraction * kNanosecondsPerDay));
  result.AddNanoseconds(TruncateToInt64(value.GetNanosecondsOfDay() * factor + 0.5));
  return result;
}

int64_t kxTimeInfo::GetMillisecondsSince(const kxTimeInfo& other) const
{
  return DifferenceInUnits(mDay, mNanoseconds, other.mDay, other.mNanoseconds, 1000000);
}

int64_t kxTimeInfo::GetMicrosecondsSince(const kxTimeInfo& other) const
{
  return DifferenceInUnits(mDay, mNanoseconds, other.mDay, other.mNanoseconds, 1000);
}

int64_t kxTimeInfo::GetNanosecondsSince(const kxTimeInfo& other) const
{
  return DifferenceInUnits(mDay, mNanoseconds, other.mDay, other.mNanoseconds, 1);
}

bool kxTimeInfo::IsLater(const kxTimeInfo& other) const
{
  return mDay > other.mDay || (mDay == other.mDay && mNanoseconds > other.mNanoseconds);
}

bool kxTimeInfo::IsEarlier(const kxTimeInfo& other) const
{
  return mDay < other.mDay || (mDay == other.mDay && mNanoseconds < other.mNanoseconds);
}

bool kxTimeInfo::operator==(const kxTimeInfo& other) const
{
  return mDay == other.mDay && mNanoseconds == other.mNanoseconds;
}

const kxString& kxTimeInfo::GetDateText(char separator) const
{
  // A built text is never empty, which keeps a day of -1 apart from "no key".
  if (!mDateText.empty() && static_cast<int32_t>(mDateKey) == mDay && mDateSeparator == separator)
    return mDateText;
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  JulianDayToDate(mDay, year, month, day);
  mDateText = PadNumber(year, 2) + separator + PadNumber(month, 2) + separator + PadNumber(day, 2);
  mDateKey = mDay;
  mDateSeparator = separator;
  return mDateText;
}

void kxTimeInfo::BuildTimeText(char separator, char decimalSeparator, const kxString& fraction) const
{
  mTimeText = GetHourText() + separator + GetMinuteText() + separator + GetSecondText() +
              decimalSeparator + fraction;
  mTimeSeparators[0] = separator;
  mTimeSeparators[1] = decimalSeparator;
}

const kxString& kxTimeInfo::GetTimeText(char separator, char decimalSeparator) const
{
  const int64_t key = mNanoseconds / 1000000;
  if (!mTimeText.empty() && mMillisecondKey == key && mTimeSeparators[0] == separator &&
      mTimeSeparators[1] == decimalSeparator)
    return mTimeText;
  BuildTimeText(separator, decimalSeparator, GetMillisecondText());
  mMillisecondKey = key;
  mMicrosecondKey = -1;
  return mTimeText;
}

const kxString& kxTimeInfo::GetTimeTextMicroseconds(char separator, char decimalSeparator) const
{
  const int64_t key = mNanoseconds / 1000;
  if (!mTimeText.empty() && mMicrosecondKey == key && mTimeSeparators[0] == separator &&
      mTimeSeparators[1] == decimalSeparator)
    return mTimeText;
  BuildTimeText(separator, decimalSeparator, GetMicrosecondText());
  mMicrosecondKey = key;
  mMillisecondKey = -1;
  return mTimeText;
}

const kxString& kxTimeInfo::GetTimeTextNanoseconds(char separator, char decimalSeparator) const
{
  if (!mNanosecondTimeText.empty() && mNanosecondKey == mNanoseconds &&
      mNanosecondTimeSeparators[0] == separator && mNanosecondTimeSeparators[1] == decimalSeparator)
    return mNanosecondTimeText;
  mNanosecondTimeText = GetHourText() + separator + GetMinuteText() + separator + GetSecondText() +
                        decimalSeparator + GetNanosecondText();
  mNanosecondKey = mNanoseconds;
  mNanosecondTimeSeparators[0] = separator;
  mNanosecondTimeSeparators[1] = decimalSeparator;
  return mNanosecondTimeText;
}

kxString kxTimeInfo::ToText() const
{
  return GetDateText('-') + " " + GetTimeText(':', '.');
}

kxString kxTimeInfo::ToFileNameText() const
{
  return GetDateText('-') + "T" + GetTimeText('-', '.');
}

kxString kxTimeInfo::ToTextNanoseconds() const
{
  return GetDateText('-') + " " + GetTimeTextNanoseconds(':', '.');
}

kxString kxTimeInfo::GetHourText() const
{
  return PadNumber(mNanoseconds / kNanosecondsPerHour, 2);
}

kxString kxTimeInfo::GetMinuteText() const
{
  return PadNumber((mNanoseconds / kNanosecondsPerMinute) % 60, 2);
}

kxString kxTimeInfo::GetSecondText() const
{
  return PadNumber(mNanoseconds / kNanosecondsPerSecond - (mNanoseconds / kNanosecondsPerMinute) * 60, 2);
}

kxString kxTimeInfo::GetMillisecondText() const
{
  return PadNumber(mNanoseconds / 1000000 - (mNanoseconds / kNanosecondsPerSecond) * 1000, 3);
}

kxString kxTimeInfo::GetMicrosecondText() const
{
  return PadNumber(mNanoseconds / 1000 - (mNanoseconds / kNanosecondsPerSecond) * 1000000, 6);
}

kxString kxTimeInfo::GetNanosecondText() const
{
  return PadNumber(mNanoseconds % kNanosecondsPerSecond, 9);
}

int32_t kxTimeInfo::DateToJulianDay(int32_t year, int32_t month, int32_t day)
{
  // Worked in 64 bits: the intermediate products leave 32 bits for far years.
  // The month is first brought into 1..12, its whole years carried; the
  // formula holds for those months only. Floor division keeps years before
  // -4800 on the same calendar.
  const int64_t monthIndex = int64_t{month} - 1;
  const int64_t y = year + FloorDivide(monthIndex, 12);
  const int64_t m = monthIndex - FloorDivide(monthIndex, 12) * 12 + 1;
  const int64_t a = (m - 14) / 12;
  return WrapDay(FloorDivide(1461 * (y + 4800 + a), 4) + 367 * (m - 2 - 12 * a) / 12 -
                 FloorDivide(3 * FloorDivide(y + 4900 + a, 100), 4) + day - 32075);
}

void kxTimeInfo::JulianDayToDate(int32_t julianDay, int32_t& year, int32_t& month, int32_t& day)
{
  // Floor division: for days before year -4800 the intermediates turn
  // negative, and truncation would move them by a day.
  int64_t l = int64_t{julianDay} + 68569;
  const int64_t n = FloorDivide(4 * l, 146097);
  l = l - FloorDivide(146097 * n + 3, 4);
  const int64_t i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  const int64_t j = 80 * l / 2447;
  day = static_cast<int32_t>(l - 2447 * j / 80);
  l = j / 11;
  month = static_cast<int32_t>(j + 2 - 12 * l);
  year = static_cast<int32_t>(100 * (n - 49) + i + l);
}
