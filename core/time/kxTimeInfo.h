#pragma once

#include <cstdint>

#include "kxString.h"

// Local date and time: a Julian day number (2000-01-01 is 2451545) and the
// nanoseconds since midnight of that day, kept in 0..86399999999999 by every
// operation that changes them.
//
// The text getters are const but fill caches inside the value, so one value
// is not used by two threads at once; the returned references stay valid
// until the next text call on the same value. Nothing here takes a lock.
class kxTimeInfo
{
public:
  kxTimeInfo() = default;
  kxTimeInfo(const kxTimeInfo& other) = default;
  // Starts from the default value and parses `text` (see Parse).
  explicit kxTimeInfo(const kxString& text);
  kxTimeInfo& operator=(const kxTimeInfo& other) = default;
  virtual ~kxTimeInfo();

  // The current local date and time, to the millisecond. A clock that cannot
  // be turned into local time gives 1900-01-01 and keeps the time of day.
  void SetNow();
  // The local date and time of an instant given in milliseconds since 1970,
  // the time base of SetNow (file times use it too). An instant that cannot be
  // turned into local time gives 1900-01-01 and keeps the time of day.
  void SetLocalTime(int64_t millisecondsSinceEpoch);
  // The current local date; the time of day stays.
  void SetToday();

  // Reads "date time", a lone date ("YYYY-MM-DD", a leading "-" for years
  // before 0) or a lone time ("H:M", "H:M:S" or "H:M:S:ms", seconds with
  // decimals). Only what is found is overwritten; hours of 24 and more carry
  // into the day; unreadable numbers count as 0.
  void Parse(const kxString& text);
  // Reads the ToFileNameText form; text without a "T" gives the default value.
  static kxTimeInfo FromFileNameText(const kxString& text);

  void SetJulianDay(int32_t day);
  // Replace the time of day by the count, carrying whole days into the date.
  void SetMilliseconds(int64_t count);
  void SetMicroseconds(int64_t count);
  void SetNanoseconds(int64_t count);
  void Normalize();

  void AddDays(int32_t days);
  // 365 days per year, leap days ignored.
  void AddYears(uint32_t years);
  void AddMilliseconds(int64_t count);
  void AddMicroseconds(int64_t count);
  void AddNanoseconds(int64_t count);

  kxTimeInfo PlusMilliseconds(int64_t count) const;
  kxTimeInfo PlusMicroseconds(int64_t count) const;
  kxTimeInfo PlusNanoseconds(int64_t count) const;
  kxTimeInfo MinusMilliseconds(int64_t count) const;
  kxTimeInfo MinusMicroseconds(int64_t count) const;
  kxTimeInfo MinusNanoseconds(int64_t count) const;

  // This value minus `other`, truncated toward zero.
  int64_t GetMillisecondsSince(const kxTimeInfo& other) const;
  int64_t GetMicrosecondsSince(const kxTimeInfo& other) const;
  int64_t GetNanosecondsSince(const kxTimeInfo& other) const;
  bool IsLater(const kxTimeInfo& other) const;
  bool IsEarlier(const kxTimeInfo& other) const;
  bool operator==(const kxTimeInfo& other) const;

  int32_t GetJulianDay() const { return mDay; }
  int64_t GetNanosecondsOfDay() const { return mNanoseconds; }
  int64_t GetMicrosecondsOfDay() const { return mNanoseconds / 1000; }
  int64_t GetMillisecondsOfDay() const { return mNanoseconds / 1000000; }

  // Year, month and day of month joined by `separator`.
  const kxString& GetDateText(char separator) const;
  // Hours, minutes and seconds joined by `separator`, then `decimalSeparator`
  // and 3 (milliseconds), 6 (microseconds) or 9 (nanoseconds) digits.
  const kxString& GetTimeText(char separator, char decimalSeparator) const;
  const kxString& GetTimeTextMicroseconds(char separator, char decimalSeparator) const;
  const kxString& GetTimeTextNanoseconds(char separator, char decimalSeparator) const;
  // YYYY-MM-DD HH:MM:SS.mmm
  kxString ToText() const;
  // YYYY-MM-DDTHH-MM-SS.mmm, usable in file names.
  kxString ToFileNameText() const;
  // YYYY-MM-DD HH:MM:SS.nnnnnnnnn
  kxString ToTextNanoseconds() const;

  kxString GetHourText() const;
  kxString GetMinuteText() const;
  kxString GetSecondText() const;
  kxString GetMillisecondText() const;
  kxString GetMicrosecondText() const;
  kxString GetNanosecondText() const;

  // Proleptic Gregorian calendar; months and days out of range carry.
  static int32_t DateToJulianDay(int32_t year, int32_t month, int32_t day);
  static void JulianDayToDate(int32_t julianDay, int32_t& year, int32_t& month, int32_t& day);

  // Member by member, then normalised.
  kxTimeInfo operator+(const kxTimeInfo& other) const;
  kxTimeInfo operator-(const kxTimeInfo& other) const;

private:
  void ParseDate(const kxString& piece);
  void ParseTime(const kxString& piece);
  // Adds `count` units of `unitNanoseconds` without overflowing on the way.
  void AddUnits(int64_t count, int64_t unitNanoseconds);
  void SubtractUnits(int64_t count, int64_t unitNanoseconds);
  kxTimeInfo ChangedCopy(void (kxTimeInfo::*change)(int64_t, int64_t), int64_t count,
                         int64_t unitNanoseconds) const;
  void BuildTimeText(char separator, char decimalSeparator, const kxString& fraction) const;

  int32_t mDay = 0;
  int64_t mNanoseconds = 0;
  // Text caches: a text is current while its key matches the value and it was
  // made with the separators asked for. The millisecond and microsecond forms
  // share mTimeText; building one resets the other's key.
  mutable kxString mTimeText;
  mutable kxString mNanosecondTimeText;
  mutable kxString mDateText;
  mutable int64_t mMillisecondKey = -1;
  mutable int64_t mMicrosecondKey = -1;
  mutable int64_t mNanosecondKey = -1;
  mutable int64_t mDateKey = -1;
  mutable char mTimeSeparators[2] = {0, 0};
  mutable char mNanosecondTimeSeparators[2] = {0, 0};
  mutable char mDateSeparator = 0;
};

// The day number times the factor, its fraction of a day added to the scaled
// (rounded) nanoseconds; normalised.
kxTimeInfo operator*(double factor, const kxTimeInfo& value);
