#pragma once

#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "kxString.h"

// Stateless tools on UTF-8 text. They work on bytes: case conversion and the
// character tests know only ASCII letters and digits, so every byte of a
// multi-byte sequence passes through unchanged. None of them throws anything
// but the allocation failures of the standard containers.

using kxStringList = std::vector<kxString>;

// Splits at every occurrence of `separator` (hits never overlap). Inner empty
// pieces are kept unless `skipEmptyPieces`; an empty first or last piece is
// dropped while `dropEmptyEnds` (an empty first piece is kept otherwise, even
// with `skipEmptyPieces`). An empty text gives no piece; an empty separator
// gives the text as the one piece.
kxStringList kxSplit(const kxString& text, const kxString& separator, bool skipEmptyPieces = false,
                     bool dropEmptyEnds = true);

// The texts of [first, last) with `separator` between each two.
template <class ForwardIterator>
kxString kxJoin(ForwardIterator first, ForwardIterator last, const kxString& separator)
{
  kxString result;
  if (first == last)
    return result;
  size_t length = 0;
  for (ForwardIterator it = first; it != last; ++it)
    length += (*it).size() + separator.size();
  result.reserve(length - separator.size());
  result += *first;
  for (ForwardIterator it = std::next(first); it != last; ++it)
  {
    result += separator;
    result += *it;
  }
  return result;
}

kxString kxJoin(const kxStringList& list, const kxString& separator);

// Replaces every occurrence scanned from the left; a replacement that holds
// the pattern is not replaced again. An empty pattern changes nothing.
kxString kxReplaceAll(const kxString& text, const kxString& pattern, const kxString& replacement);
// Replaces the last occurrence only; an empty or absent pattern changes nothing.
kxString kxReplaceLast(const kxString& text, const kxString& pattern, const kxString& replacement);

// Strips the characters of `characters` from both ends.
kxString kxTrim(const kxString& text, const kxString& characters = " \t\n\r");

kxString kxToLower(const kxString& text);
kxString kxToUpper(const kxString& text);
// A message as a sentence of its own: the first letter upper case (ASCII),
// a full stop at the end unless it has one. "" stays "".
kxString kxToSentence(const kxString& text);
// The system's text for the error number `error`, its first letter lower
// case (ASCII), so that it reads on after a colon in a failure text.
kxString kxGetSystemErrorText(int error);

bool kxStartsWith(const kxString& text, const kxString& prefix);
bool kxEndsWith(const kxString& text, const kxString& suffix);
bool kxContainsSubstring(const kxString& text, const kxString& part);

uint32_t kxCountChar(const kxString& text, char character);
bool kxIsAlpha(char character);
bool kxIsDigit(char character);
// The whole text is an optional minus, digits, an optional point and at least
// one digit: no plus, no exponent, no blanks.
bool kxIsNumber(const kxString& text);

// Digit and non-digit runs of file names, for detecting numbered series. A name
// that starts with digits joins them to the text run that follows, so they
// belong to the first text group and not to the number groups.
kxStringList kxGetTextGroups(const kxString& name);
kxStringList kxGetNumberGroups(const kxString& name);
// Every digit run, the leading one included; a run beyond the signed 32-bit
// range gives the largest value.
std::vector<int32_t> kxGetNumbers(const kxString& name);

// Position of the last path separator "/", -1 when there is none. A backslash
// is an ordinary file-name character.
int32_t kxGetLastSeparatorPos(const kxString& path);
int32_t kxFindLast(const kxString& text, char character);

// '1.50 KB': the count scaled by 1024 while at least 1024, up to "TB", written
// with `decimals` decimals (general notation when negative).
kxString kxFormatByteCount(uint64_t count, int16_t decimals);

bool kxListContains(const kxStringList& list, const kxString& text);
// Whether the list holds the native extension "vxf" (lower case, no point).
bool kxContainsNativeExtension(const kxStringList& extensions);

// ('Images (*.tif;*.lsm)', '*.tif;*.lsm') for the name 'Images' and the
// extensions 'tif' and 'lsm'.
std::pair<kxString, kxString> kxMakeFileDialogFilter(const kxString& name,
                                                     const kxStringList& extensions);

// Natural order: digit runs compare by value ('file2' before 'file10'), equal
// values by their digits ('file02' before 'file2'), letters without regard to
// case. A strict weak order, fit for std::sort.
bool kxNaturalCompare(const kxString& a, const kxString& b);
// -1, 0 or 1 comparing the upper-cased texts as unsigned bytes.
int kxCompareNoCase(const kxString& a, const kxString& b);

// "Jan".."Dec" for 1..12; '' for any other month.
kxString kxGetMonthName(int32_t month);
// "Mon".."Sun" of a Gregorian date; '' for a date before the start of the
// day count (about 4700 BC).
kxString kxGetWeekdayName(int32_t year, int32_t month, int32_t day);
