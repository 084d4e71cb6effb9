#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "kxString.h"

// Tools for numbered file names: ordering by numbers, digit groups, the
// counters after the dimension delimiters "_X", "_Y", "_Z", "_C"/"_CH" and
// "_T"/"_TP", the sizes they span and reordering between file order and a
// Z/C/T sequence. Digit runs beyond the target's range give its largest value.

// Byte order first, then by numbers as kxSeriesList::SortByNumbers.
void kxSortByNumbers(std::vector<kxString>& names);

// Alternating text and digit groups, equally many: img_001_t05 gives the
// texts img_, _t and the digit groups 001, 05.
void kxSplitDigitGroups(const kxString& name, std::vector<kxString>& texts,
                        std::vector<kxString>& digitGroups);
// The same with each digit group read as a number (an empty one as 0).
void kxSplitDigitGroupsToNumbers(const kxString& name, std::vector<kxString>& texts,
                                 std::vector<int32_t>& numbers);

// The digit run that starts at `position`; false when there is no digit there.
bool kxReadNumberAt(std::string_view text, size_t position, uint64_t& number);
// a × b, the largest value where that does not fit.
uint64_t kxMultiplySaturated(uint64_t a, uint64_t b);
// The number right after the last occurrence of `delimiter`.
bool kxFindNumberAfterLast(const kxString& text, const kxString& delimiter, uint64_t& number);
// Adds the number after the first delimiter that yields one to `values`.
bool kxCollectNumberAfterLast(const kxString& text, const std::vector<kxString>& delimiters,
                              std::set<uint64_t>& values);

// The counters X, Y, Z, C, T of one name, taken from the delimiters before
// them, and the numbers no delimiter claimed, from the end of the name on.
struct kxSeriesFileCounters
{
  explicit kxSeriesFileCounters(kxString name);

  kxString mName;
  std::array<std::optional<uint64_t>, 5> mCounters;
  std::vector<uint64_t> mLeftovers;
};

// The names ordered by their counters; the last entry of `order` (axis
// indices 0 X .. 4 T) varies slowest.
std::vector<kxString> kxSortSeriesFilesByDimensions(const std::vector<kxString>& names,
                                                    const std::vector<uint32_t>& order = {0, 1, 2, 3, 4});

// Sizes X, Y, Z, C, T from the distinct counter values; written only when
// their product equals the number of names.
void kxGetSeriesSizesXYZCT(const std::vector<kxString>& names, std::array<uint64_t, 5>& sizes);
void kxGetSeriesSizesZCT(const std::vector<kxString>& names, uint64_t& sizeZ, uint64_t& sizeC,
                         uint64_t& sizeT);

// The names, given in the order their delimiters nest in the first name,
// rearranged into `sequence` ("ZCT": Z fastest, T slowest; unknown gives ZCT).
std::vector<kxString> kxReorderSeriesFiles(const std::vector<kxString>& names, const kxString& sequence);
