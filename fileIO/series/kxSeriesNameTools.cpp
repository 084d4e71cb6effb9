/*
 * Turns the numbers in file names into counters along X, Y, Z, C and T and uses them to sort,
 * measure and rearrange an image series. Digit runs are read by kxReadNumberAt, which the
 * delimiter search, the digit group split and kxSeriesFileCounters share. The size functions count
 * the distinct values per dimension, and CompleteSizes decides whether these account for the
 * number of names. kxReorderSeriesFiles needs those sizes to turn a file index into coordinates
 * and these into a new index. Nothing is kept between calls except constant tables.
 */
#include "kxSeriesNameTools.h"

#include <algorithm>
#include <limits>
#include <list>
#include <map>

#include "kxFileTools.h"
#include "kxSeriesList.h"
#include "kxStringTools.h"

namespace
{
// Per dimension the delimiters whose numbers count, in the order tried.
const std::vector<kxString> kDelimiters[5] = {{"_X"}, {"_Y"}, {"_Z"}, {"_C", "_CH"}, {"_T", "_TP"}};

// The names are upper-cased because the delimiters are, so _z01 and _Z1 both give 1. The set drops
// repeats: its size is the extent of the dimension, and 0 means that no name has such a number.
std::set<uint64_t> CollectValues(const std::vector<kxString>& names,
                                 const std::vector<kxString>& delimiters)
{
  std::set<uint64_t> values;
  for (const kxString& name : names)
    kxCollectNumberAfterLast(kxToUpper(kxFileTools::GetBaseName(name)), delimiters, values);
  return values;
}

// Fills the sizes still 0 in `fillOrder`: the first takes what the others
// leave, the later ones become 1. True when the product matches `count`.
bool CompleteSizes(std::vector<uint64_t*> sizes, const std::vector<size_t>& fillOrder, uint64_t count)
{
  for (size_t index : fillOrder)
  {
    if (*sizes[index] != 0)
      continue;
    // With 12 names and the sizes 0, 0, 4, 0, 0 the first pass sets the other zeros to 1 and gets
    // others = 4, so the first size becomes 12 / 4 = 3. Later passes find nothing left to fill.
    uint64_t others = 1;
    for (size_t other = 0; other < sizes.size(); ++other)
    {
      if (other == index)
        continue;
      if (*sizes[other] == 0)
        *sizes[other] = 1;
      others = kxMultiplySaturated(others, *sizes[other]);
    }
    *sizes[index] = count / others;
  }
  // The division above drops a remainder, so the product decides: 10 names with a known size of 4
  // give 10 / 4 = 2, and 2 × 4 = 8 is refused.
  uint64_t product = 1;
  for (uint64_t* size : sizes)
    product = kxMultiplySaturated(product, *size);
  return product == count;
}

// First position of `delimiter` followed by a digit (after `skip` more
// characters); -1 when there is none.
int64_t FindDelimiterWithDigit(const kxString& text, const kxString& delimiter, size_t skip)
{
  for (size_t at = text.find(delimiter); at != kxString::npos; at = text.find(delimiter, at + 1))
  {
    const size_t digit = at + delimiter.size();
    if (digit < text.size() && kxIsDigit(text[digit]))
      return static_cast<int64_t>(at);
    // With "_C" and a skip of 1, _CH2 matches too: the H is stepped over and the 2 is the digit.
    if (skip > 0 && digit + skip < text.size() && kxIsDigit(text[digit + skip]))
      return static_cast<int64_t>(at);
  }
  return -1;
}
} // namespace

void kxSortByNumbers(std::vector<kxString>& names)
{
  std::list<kxString> list(names.begin(), names.end());
  // Sorting by bytes first hands SortByNumbers the same sequence whatever order the names came in.
  list.sort();
  kxSeriesList::SortByNumbers(list);
  names.assign(list.begin(), list.end());
}

void kxSplitDigitGroups(const kxString& name, std::vector<kxString>& texts,
                        std::vector<kxString>& digitGroups)
{
  // Both outputs are cleared before the name is read, so the name must not be an element of
  // either.
  texts.clear();
  digitGroups.clear();
  size_t position = 0;
  while (position < name.size())
  {
    const size_t textStart = position;
    while (position < name.size() && !kxIsDigit(name[position]))
      ++position;
    // Pushed even when empty, which keeps both vectors equally long: 7a gives the texts "" and a,
    // and the digit groups 7 and "".
    texts.push_back(name.substr(textStart, position - textStart));
    const size_t digitStart = position;
    while (position < name.size() && kxIsDigit(name[position]))
      ++position;
    digitGroups.push_back(name.substr(digitStart, position - digitStart));
  }
}

void kxSplitDigitGroupsToNumbers(const kxString& name, std::vector<kxString>& texts,
                                 std::vector<int32_t>& numbers)
{
  std::vector<kxString> digitGroups;
  kxSplitDigitGroups(name, texts, digitGroups);
  numbers.clear();
  for (const kxString& group : digitGroups)
  {
    // Stays 0 for an empty group, because kxReadNumberAt leaves its output alone when it finds no
    // digit.
    uint64_t value = 0;
    kxReadNumberAt(group, 0, value);
    numbers.push_back(static_cast<int32_t>(
      std::min<uint64_t>(value, static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))));
  }
}

uint64_t kxMultiplySaturated(uint64_t a, uint64_t b)
{
  // Dividing the limit finds an overflow before it happens; the test for 0 protects that division.
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a)
    return std::numeric_limits<uint64_t>::max();
  return a * b;
}

bool kxReadNumberAt(std::string_view text, size_t position, uint64_t& number)
{
  constexpr uint64_t kLargest = std::numeric_limits<uint64_t>::max();
  if (position >= text.size() || !kxIsDigit(text[position]))
    return false;
  uint64_t value = 0;
  for (; position < text.size() && kxIsDigit(text[position]); ++position)
  {
    const uint64_t digit = static_cast<uint64_t>(text[position] - '0');
    // Tests whether the next step still fits: 1844674407370955161 followed by 5 is exactly the
    // largest value, followed by 6 it saturates. Once there, the value stays there for the rest of
    // the run.
    value = value > (kLargest - digit) / 10 ? kLargest : value * 10 + digit;
  }
  number = value;
  return true;
}

bool kxFindNumberAfterLast(const kxString& text, const kxString& delimiter, uint64_t& number)
{
  // Only the last occurrence is looked at: _T1_TOP gives no number for _T, although an earlier _T
  // has one.
  const size_t at = text.rfind(delimiter);
  return at != kxString::npos && kxReadNumberAt(text, at + delimiter.size(), number);
}

bool kxCollectNumberAfterLast(const kxString& text, const std::vector<kxString>& delimiters,
                              std::set<uint64_t>& values)
{
  for (const kxString& delimiter : delimiters)
  {
    // The order of the delimiters is harmless for _CH2: "_C" is found there but followed by H, so
    // "_CH" gets its turn.
    uint64_t number = 0;
    if (kxFindNumberAfterLast(text, delimiter, number))
    {
      values.insert(number);
      return true;
    }
  }
  return false;
}

kxSeriesFileCounters::kxSeriesFileCounters(kxString name) : mName(std::move(name))
{
  // Reads mName, since the parameter has already been moved from.
  const kxString base = kxToUpper(kxFileTools::GetBaseName(mName));
  std::vector<std::pair<kxString, uint64_t>> pairs;
  size_t position = 0;
  while (position < base.size())
  {
    const size_t textStart = position;
    while (position < base.size() && !kxIsDigit(base[position]))
      ++position;
    uint64_t number = 0;
    // A name that ends in text has no digits here, so its last pair carries the number 0.
    kxReadNumberAt(base, position, number);
    pairs.emplace_back(base.substr(textStart, position - textStart), number);
    while (position < base.size() && kxIsDigit(base[position]))
      ++position;
  }
  static const std::map<kxString, size_t> kAxisOfText = {{"_X", 0},  {"_Y", 1}, {"_Z", 2}, {"_C", 3},
                                                         {"_CH", 3}, {"_T", 4}, {"_TP", 4}};
  // Going backwards lets the last of repeated delimiters win. The whole text between two numbers
  // must equal the delimiter: IMG_001_Z02_T05 gives T = 5 and Z = 2, while 1 is left over because
  // its text is IMG_.
  for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair)
  {
    const auto axis = kAxisOfText.find(pair->first);
    if (axis != kAxisOfText.end() && !mCounters[axis->second])
      mCounters[axis->second] = pair->second;
    else
      mLeftovers.push_back(pair->second);
  }
  for (std::optional<uint64_t>& counter : mCounters)
  {
    if (counter || mLeftovers.empty())
      continue;
    // Empty counters take the leftovers in the order X to T, the number nearest the end of the
    // name first. In the example above X becomes 1, and Y and C stay empty.
    counter = mLeftovers.front();
    mLeftovers.erase(mLeftovers.begin());
  }
}

std::vector<kxString> kxSortSeriesFilesByDimensions(const std::vector<kxString>& names,
                                                    const std::vector<uint32_t>& order)
{
  std::vector<kxSeriesFileCounters> counters(names.begin(), names.end());
  // Stable, so names with equal counters and leftovers keep their order from the input.
  std::stable_sort(counters.begin(), counters.end(),
                   [&order](const kxSeriesFileCounters& a, const kxSeriesFileCounters& b) {
                     // The last entry of the order is compared first: by default a name with Z 2,
                     // T 1 comes before one with Z 1, T 2.
                     for (auto axis = order.rbegin(); axis != order.rend(); ++axis)
                     {
                       // Keeps an axis index from the caller inside the five counters.
                       if (*axis >= 5)
                         continue;
                       const auto& ca = a.mCounters[*axis];
                       const auto& cb = b.mCounters[*axis];
                       if (ca && cb && *ca != *cb)
                         return *ca < *cb;
                     }
                     if (a.mLeftovers.size() != b.mLeftovers.size())
                       return a.mLeftovers.size() < b.mLeftovers.size();
                     // Leftovers exist only when all five counters are set, since the constructor
                     // fills empty counters from them.
                     return a.mLeftovers < b.mLeftovers;
                   });
  std::vector<kxString> sorted;
  sorted.reserve(counters.size());
  for (kxSeriesFileCounters& entry : counters)
    sorted.push_back(std::move(entry.mName));
  return sorted;
}

void kxGetSeriesSizesXYZCT(const std::vector<kxString>& names, std::array<uint64_t, 5>& sizes)
{
  if (names.empty())
    return;
  // Works on a copy, because CompleteSizes changes the sizes even when it then reports a mismatch.
  std::array<uint64_t, 5> found{};
  for (size_t axis = 0; axis < 5; ++axis)
    found[axis] = CollectValues(names, kDelimiters[axis]).size();
  std::vector<uint64_t*> pointers;
  for (uint64_t& size : found)
    pointers.push_back(&size);
  if (CompleteSizes(pointers, {0, 1, 2, 3, 4}, names.size()))
    sizes = found;
}

void kxGetSeriesSizesZCT(const std::vector<kxString>& names, uint64_t& sizeZ, uint64_t& sizeC,
                         uint64_t& sizeT)
{
  if (names.empty())
    return;
  // With 12 names and only three channel numbers, Z becomes 12 / 3 = 4 and T becomes 1.
  uint64_t z = CollectValues(names, kDelimiters[2]).size();
  uint64_t c = CollectValues(names, kDelimiters[3]).size();
  uint64_t t = CollectValues(names, kDelimiters[4]).size();
  // Missing sizes are filled in the order Z, T, C.
  if (CompleteSizes({&z, &c, &t}, {0, 2, 1}, names.size()))
  {
    sizeZ = z;
    sizeC = c;
    sizeT = t;
  }
}

std::vector<kxString> kxReorderSeriesFiles(const std::vector<kxString>& names, const kxString& sequence)
{
  static const std::set<kxString> kSequences = {"ZCT", "CZT", "TCZ", "CTZ", "TZC", "ZTC"};
  if (names.empty())
    return names;
  kxString order = kxToUpper(sequence);
  // From here on the sequence holds Z, C and T once each, which the lookups by order[0] to
  // order[2] rely on.
  if (!kSequences.count(order))
    order = "ZCT";

  const kxString& first = names.front();
  // Without a dot rfind gives npos, and the minimum then keeps the whole name.
  const kxString stem = kxToUpper(first.substr(0, std::min(first.rfind('.'), first.size())));
  const int64_t positionZ = FindDelimiterWithDigit(stem, "_Z", 0);
  const int64_t positionC = FindDelimiterWithDigit(stem, "_C", 1);
  const int64_t positionT = FindDelimiterWithDigit(stem, "_T", 0);
  // Nesting levels, 1 slowest to 3 fastest, in the file order.
  int levelZ = 3;
  int levelC = 2;
  int levelT = 1;
  // For a_T1_Z1_C1 this swap does not happen; the next step raises C to 3 and lowers Z to 2, which
  // makes C fastest, then Z, then T.
  if (positionZ < positionT)
    std::swap(levelZ, levelT);
  if (positionZ < positionC && levelZ > 2)
  {
    levelC = levelZ;
    levelZ = 2;
  }
  if (positionT < positionC && levelT > levelC)
    std::swap(levelT, levelC);

  uint64_t sizeZ = names.size();
  uint64_t sizeC = 1;
  uint64_t sizeT = 1;
  // If the names do not form a full grid, the sizes stay N, 1, 1; each index then maps to itself
  // and the order is unchanged.
  kxGetSeriesSizesZCT(names, sizeZ, sizeC, sizeT);
  const std::map<char, uint64_t> sizeOf = {{'Z', sizeZ}, {'C', sizeC}, {'T', sizeT}};
  std::map<char, int> levelOf = {{'Z', levelZ}, {'C', levelC}, {'T', levelT}};
  // The dimensions of the file order, fastest first.
  char fileOrder[3] = {};
  // The levels are always 1, 2 and 3 in some arrangement, so each slot is filled once.
  for (const auto& [dimension, level] : levelOf)
    fileOrder[3 - level] = dimension;

  std::vector<kxString> reordered = names;
  for (uint64_t index = 0; index < names.size(); ++index)
  {
    std::map<char, uint64_t> coordinate;
    uint64_t rest = index;
    for (char dimension : fileOrder)
    {
      coordinate[dimension] = rest % sizeOf.at(dimension);
      rest /= sizeOf.at(dimension);
    }
    // With Z = 3, C = 2, T = 1, file order C, Z, T and sequence ZCT, index 3 has C 1 and Z 1 and
    // moves to 1 + 3 × 1 = 4.
    const uint64_t target =
      coordinate[order[0]] +
      sizeOf.at(order[0]) * (coordinate[order[1]] + sizeOf.at(order[1]) * coordinate[order[2]]);
    if (target < reordered.size())
      reordered[target] = names[index];
  }
  return reordered;
}
