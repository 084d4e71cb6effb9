#include "kxStringTools.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include <boost/regex.hpp>

#include "kxStringConvert.h"

namespace
{
char ToUpperAscii(char character)
{
  return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
}

char ToLowerAscii(char character)
{
  return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
}

// End of the run of digits (or of non-digits) that starts at `position`.
size_t SkipRun(const kxString& text, size_t position, bool digits)
{
  while (position < text.size() && kxIsDigit(text[position]) == digits)
    ++position;
  return position;
}

size_t SkipDigits(const kxString& text, size_t position)
{
  return SkipRun(text, position, true);
}

size_t SkipNonDigits(const kxString& text, size_t position)
{
  return SkipRun(text, position, false);
}

// Appends every maximal run of digits (or of non-digits) from `position` on.
void AppendRuns(const kxString& text, size_t position, bool digits, kxStringList& runs)
{
  while (position < text.size())
  {
    const size_t start = SkipRun(text, position, !digits);
    position = SkipRun(text, start, digits);
    if (position > start)
      runs.emplace_back(text, start, position - start);
  }
}

// Orders the digit runs that start at the two positions by their value, of any
// length: leading zeros dropped, then the longer is larger, then the digits.
int CompareRunValues(const kxString& a, size_t startA, const kxString& b, size_t startB)
{
  const size_t endA = SkipDigits(a, startA);
  const size_t endB = SkipDigits(b, startB);
  while (startA < endA && a[startA] == '0')
    ++startA;
  while (startB < endB && b[startB] == '0')
    ++startB;
  const size_t lengthA = endA - startA;
  const size_t lengthB = endB - startB;
  if (lengthA != lengthB)
    return lengthA < lengthB ? -1 : 1;
  const int order = a.compare(startA, lengthA, b, startB, lengthB);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

using cFallbackCompare = int (*)(const kxString&, const kxString&);

// Walks both texts in step, keeping where the current digit run of each began.
// Letters compare without regard to case so that equal-but-for-case names are
// equivalent here exactly as in the fallback: anything else breaks the strict
// weak order that sorting relies on.
bool NaturalLess(const kxString& a, const kxString& b, cFallbackCompare fallback)
{
  constexpr size_t kNoRun = kxString::npos;
  const size_t common = std::min(a.size(), b.size());
  size_t runA = kNoRun;
  size_t runB = kNoRun;
  for (size_t i = 0; i < common; ++i)
  {
    const char charA = a[i];
    const char charB = b[i];
    const bool digitA = kxIsDigit(charA);
    const bool digitB = kxIsDigit(charB);
    if (digitA && runA == kNoRun)
      runA = i;
    if (digitB && runB == kNoRun)
      runB = i;
    // One run ends here while the other goes on.
    if (digitA != digitB && runA != kNoRun && runB != kNoRun)
    {
      const int order = CompareRunValues(a, runA, b, runB);
      if (order != 0)
        return order < 0;
      // Runs of zeros only tie in value; the differing bytes below decide.
    }
    if (!digitA)
      runA = kNoRun;
    if (!digitB)
      runB = kNoRun;
    if (ToUpperAscii(charA) != ToUpperAscii(charB))
    {
      if (digitA && digitB)
      {
        const int order = CompareRunValues(a, runA, b, runB);
        return order != 0 ? order < 0 : charA < charB;
      }
      return fallback(a, b) < 0;
    }
  }
  return a.size() < b.size();
}
} // namespace

kxStringList kxSplit(const kxString& text, const kxString& separator, bool skipEmptyPieces,
                     bool dropEmptyEnds)
{
  kxStringList pieces;
  if (text.empty())
    return pieces;
  if (separator.empty())
  {
    pieces.push_back(text);
    return pieces;
  }
  size_t start = 0;
  for (size_t hit = text.find(separator); hit != kxString::npos; hit = text.find(separator, start))
  {
    if (hit == 0)
    {
      if (!dropEmptyEnds)
        pieces.emplace_back();
    }
    else if (hit > start || !skipEmptyPieces)
    {
      pieces.emplace_back(text, start, hit - start);
    }
    start = hit + separator.size();
  }
  if (start < text.size() || !dropEmptyEnds)
    pieces.emplace_back(text, start);
  return pieces;
}

kxString kxJoin(const kxStringList& list, const kxString& separator)
{
  return kxJoin(list.begin(), list.end(), separator);
}

kxString kxReplaceAll(const kxString& text, const kxString& pattern, const kxString& replacement)
{
  if (pattern.empty())
    return text;
  size_t hit = text.find(pattern);
  if (hit == kxString::npos)
    return text;
  kxString result;
  result.reserve(text.size());
  size_t start = 0;
  for (; hit != kxString::npos; hit = text.find(pattern, start))
  {
    result.append(text, start, hit - start);
    result += replacement;
    start = hit + pattern.size();
  }
  result.append(text, start, kxString::npos);
  return result;
}

kxString kxReplaceLast(const kxString& text, const kxString& pattern, const kxString& replacement)
{
  if (pattern.empty())
    return text;
  const size_t hit = text.rfind(pattern);
  if (hit == kxString::npos)
    return text;
  kxString result(text);
  result.replace(hit, pattern.size(), replacement);
  return result;
}

kxString kxTrim(const kxString& text, const kxString& characters)
{
  const size_t first = text.find_first_not_of(characters);
  if (first == kxString::npos)
    return kxString();
  const size_t last = text.find_last_not_of(characters);
  return text.substr(first, last - first + 1);
}

kxString kxToLower(const kxString& text)
{
  kxString result(text);
  std::transform(result.begin(), result.end(), result.begin(), ToLowerAscii);
  return result;
}

kxString kxToUpper(const kxString& text)
{
  kxString result(text);
  std::transform(result.begin(), result.end(), result.begin(), ToUpperAscii);
  return result;
}

kxString kxToSentence(const kxString& text)
{
  if (text.empty())
    return text;
  kxString sentence = text;
  sentence[0] = ToUpperAscii(sentence[0]);
  if (sentence.back() != '.')
    sentence += '.';
  return sentence;
}

kxString kxGetSystemErrorText(int error)
{
  kxString text = std::strerror(error);
  if (!text.empty())
    text[0] = ToLowerAscii(text[0]);
  return text;
}

bool kxStartsWith(const kxString& text, const kxString& prefix)
{
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool kxEndsWith(const kxString& text, const kxString& suffix)
{
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool kxContainsSubstring(const kxString& text, const kxString& part)
{
  return text.find(part) != kxString::npos;
}

uint32_t kxCountChar(const kxString& text, char character)
{
  return static_cast<uint32_t>(std::count(text.begin(), text.end(), character));
}

bool kxIsAlpha(char character)
{
  return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

bool kxIsDigit(char character)
{
  return character >= '0' && character <= '9';
}

bool kxIsNumber(const kxString& text)
{
  static const boost::regex kNumber("[-]?[0-9]*\\.?[0-9]+", boost::regex::perl);
  return boost::regex_match(text, kNumber);
}

kxStringList kxGetTextGroups(const kxString& name)
{
  kxStringList groups;
  size_t position = 0;
  if (!name.empty() && kxIsDigit(name[0]))
  {
    const size_t textStart = SkipDigits(name, 0);
    const size_t textEnd = SkipNonDigits(name, textStart);
    if (textEnd > textStart)
      groups.emplace_back(name, 0, textEnd);
    position = textEnd;
  }
  AppendRuns(name, position, false, groups);
  return groups;
}

kxStringList kxGetNumberGroups(const kxString& name)
{
  kxStringList groups;
  size_t position = 0;
  if (!name.empty() && kxIsDigit(name[0]))
  {
    const size_t end = SkipDigits(name, 0);
    position = end < name.size() ? end : 0;
  }
  AppendRuns(name, position, true, groups);
  return groups;
}

std::vector<int32_t> kxGetNumbers(const kxString& name)
{
  constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();
  std::vector<int32_t> numbers;
  size_t position = SkipNonDigits(name, 0);
  while (position < name.size())
  {
    int64_t value = 0;
    for (; position < name.size() && kxIsDigit(name[position]); ++position)
      value = std::min(value * 10 + (name[position] - '0'), kLargest);
    numbers.push_back(static_cast<int32_t>(value));
    position = SkipNonDigits(name, position);
  }
  return numbers;
}

int32_t kxGetLastSeparatorPos(const kxString& path)
{
  return kxFindLast(path, '/');
}

int32_t kxFindLast(const kxString& text, char character)
{
  const size_t position = text.rfind(character);
  return position == kxString::npos ? -1 : static_cast<int32_t>(position);
}

kxString kxFormatByteCount(uint64_t count, int16_t decimals)
{
  static constexpr std::array<const char*, 5> kUnits = {"B", "KB", "MB", "GB", "TB"};
  float value = static_cast<float>(count);
  size_t unit = 0;
  while (value >= 1024.0f && unit + 1 < kUnits.size())
  {
    value *= 1.0f / 1024.0f;
    ++unit;
  }
  return kxToString(value, decimals) + " " + kUnits[unit];
}

bool kxListContains(const kxStringList& list, const kxString& text)
{
  return std::find(list.begin(), list.end(), text) != list.end();
}

bool kxContainsNativeExtension(const kxStringList& extensions)
{
  return kxListContains(extensions, "vxf");
}

std::pair<kxString, kxString> kxMakeFileDialogFilter(const kxString& name, const kxStringList& extensions)
{
  kxString patterns;
  for (const kxString& extension : extensions)
  {
    if (!patterns.empty())
      patterns += ';';
    patterns += "*." + extension;
  }
  return {name + " (" + patterns + ")", patterns};
}

bool kxNaturalCompare(const kxString& a, const kxString& b)
{
  return NaturalLess(a, b, kxCompareNoCase);
}

int kxCompareNoCase(const kxString& a, const kxString& b)
{
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i)
  {
    const auto upperA = static_cast<unsigned char>(ToUpperAscii(a[i]));
    const auto upperB = static_cast<unsigned char>(ToUpperAscii(b[i]));
    if (upperA != upperB)
      return upperA < upperB ? -1 : 1;
  }
  if (a.size() == b.size())
    return 0;
  return a.size() < b.size() ? -1 : 1;
}

kxString kxGetMonthName(int32_t month)
{
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (month < 1 || month > 12)
    return kxString();
  return kMonths[static_cast<size_t>(month - 1)];
}

kxString kxGetWeekdayName(int32_t year, int32_t month, int32_t day)
{
  static constexpr std::array<const char*, 7> kWeekdays = {"Mon", "Tue", "Wed", "Thu",
                                                           "Fri", "Sat", "Sun"};
  // Day number counted from March, so that the leap day ends the year.
  const int64_t m = month > 2 ? month - 3 : month + 9;
  const int64_t y = month > 2 ? year : int64_t{year} - 1;
  const int64_t dayNumber =
    day + (153 * m + 2) / 5 + 1461 * (y % 100) / 4 + 146097 * (y / 100) / 4 + 1721119;
  // A negative day number lies before the start of the count: no name.
  if (dayNumber < 0)
    return kxString();
  return kWeekdays[static_cast<size_t>(dayNumber % 7)];
}
