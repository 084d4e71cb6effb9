/*
 * Expands one path into the files of its folder whose names share its pattern of texts and
 * numbers; the object itself is that list. Build splits the name into text and number groups,
 * keeps the folder entries whose groups match, and appends them in numeric order. The constructors
 * then drop what the file check rejects. Build reads its settings from the members, so they must
 * be set before it runs.
 */
#include "kxSeriesList.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "kxFileReaderSeriesFileCheck.h"
#include "kxFileTools.h"
#include "kxStringTools.h"

namespace
{
// Files beyond this count are taken by name alone: asking the reader about
// each of them would cost more than the listing.
constexpr size_t kMaximumCheckedFiles = 10;

struct cNameParts
{
  kxString mStem;
  kxString mExtension;
};

// Stem and extension at the last "."; without one both are the whole name.
cNameParts SplitName(const kxString& name)
{
  const size_t dot = name.rfind('.');
  if (dot == kxString::npos)
    return {name, name};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// `candidate` equals `reference` as it stands or after upper-casing the
// candidate; the reference is taken as it is.
bool EqualsOneSided(const kxString& candidate, const kxString& reference)
{
  // The candidate "img" matches the reference "IMG", but "IMG" does not match "img", so the
  // argument order matters.
  return candidate == reference ||
         (candidate.size() == reference.size() && kxToUpper(candidate) == reference);
}

// Every digit run of the path as an unsigned number; a run beyond 64 bits
// gives the largest value, so long time stamps still order correctly.
std::vector<uint64_t> GetNumbers64(const kxString& path)
{
  constexpr uint64_t kLargest = std::numeric_limits<uint64_t>::max();
  std::vector<uint64_t> numbers;
  size_t position = 0;
  while (position < path.size())
  {
    if (!kxIsDigit(path[position]))
    {
      ++position;
      continue;
    }
    uint64_t value = 0;
    for (; position < path.size() && kxIsDigit(path[position]); ++position)
    {
      const uint64_t digit = static_cast<uint64_t>(path[position] - '0');
      // Testing before multiplying prevents wrapping: after 1844674407370955161 a digit 5 gives
      // exactly the maximum, while a 6 is capped. A capped value stays capped for the rest of the
      // run.
      value = value > (kLargest - digit) / 10 ? kLargest : value * 10 + digit;
    }
    numbers.push_back(value);
  }
  return numbers;
}
}  // namespace

kxSeriesList::kxSeriesList(const kxString& path, kxFileReaderSeriesFileCheck* fileCheck,
                           uint64_t variableCounters)
    : mPath(path), mVariableCounters(variableCounters), mFileCheck(fileCheck)
{
  Build();
  FilterByFileCheck();
}

kxSeriesList::kxSeriesList(const kxString& path, bool extensionMustMatch,
                           kxFileReaderSeriesFileCheck* fileCheck)
    : mPath(path), mVariableCounters(1), mExtensionMustMatch(extensionMustMatch), mFileCheck(fileCheck)
{
  Build();
  FilterByFileCheck();
}

kxSeriesList::kxSeriesList() = default;

kxSeriesList::~kxSeriesList() = default;

void kxSeriesList::SetPath(const kxString& path)
{
  mPath = path;
  clear();
  Build();
}

kxString kxSeriesList::GetPath() const
{
  return mPath;
}

// The entries stay as they are until SetPath builds the list again.
void kxSeriesList::SetNumberOfVariableCounters(uint64_t count)
{
  mVariableCounters = count;
}

uint64_t kxSeriesList::GetNumberOfVariableCounters() const
{
  return mVariableCounters;
}

void kxSeriesList::Build()
{
  const int32_t separator = kxGetLastSeparatorPos(mPath);
  const kxString folder = separator < 0 ? kxString() : mPath.substr(0, separator + 1);
  const cNameParts input = SplitName(mPath.substr(separator + 1));
  const kxStringList texts = kxGetTextGroups(input.mStem);
  const kxStringList numbers = kxGetNumberGroups(input.mStem);
  if (texts.empty())
  {
    push_back(mPath);
    return;
  }
  // With 3 numbers and 1 variable counter, the first 2 are fixed. A count of 0, or one not below
  // the number of groups, fixes none; this also keeps the unsigned subtraction from wrapping.
  const size_t fixedNumbers = mVariableCounters > 0 && mVariableCounters < numbers.size()
                                  ? numbers.size() - mVariableCounters
                                  : 0;

  std::list<kxString> members;
  const std::list<kxString> listing =
      folder.empty() ? std::list<kxString>() : kxFileTools::GetFiles(folder);
  for (const kxString& name : listing)
  {
    const cNameParts candidate = SplitName(name);
    if (mExtensionMustMatch && !EqualsOneSided(candidate.mExtension, input.mExtension))
      continue;
    const kxStringList candidateTexts = kxGetTextGroups(candidate.mStem);
    // The candidate's texts must be the first range, as EqualsOneSided upper-cases its first
    // argument.
    if (candidateTexts.size() != texts.size() ||
        !std::equal(candidateTexts.begin(), candidateTexts.end(), texts.begin(), EqualsOneSided))
      continue;
    const kxStringList candidateNumbers = kxGetNumberGroups(candidate.mStem);
    // Equal counts make the fixed range valid in both lists. The numbers compare as text here, so
    // "01" and "1" differ.
    if (candidateNumbers.size() != numbers.size() ||
        !std::equal(numbers.begin(), numbers.begin() + fixedNumbers, candidateNumbers.begin()))
      continue;
    members.push_back(folder + name);
  }
  SortByNumbers(members);
  splice(end(), members);
}

void kxSeriesList::FilterByFileCheck()
{
  // A list of 10 is still checked, one of 11 is not.
  if (!mFileCheck || size() > kMaximumCheckedFiles)
    return;
  remove_if([this](const kxString& path) { return !mFileCheck->IsFileOfImage(path); });
}

// The set orders by string, so "t10" comes before "t2" here, unlike in the list.
std::set<kxString> kxSeriesList::GetFileNames() const
{
  return std::set<kxString>(begin(), end());
}

void kxSeriesList::SortByNumbers(std::list<kxString>& paths)
{
  std::vector<std::pair<std::vector<uint64_t>, kxString>> keyed;
  keyed.reserve(paths.size());
  for (kxString& path : paths)
    keyed.emplace_back(GetNumbers64(path), std::move(path));
  // Paths with fewer numbers come first; equal counts compare number by number, so "t2" precedes
  // "t10". Stability keeps the listing order for equal keys such as "t1" and "t01".
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first.size() != b.first.size())
      return a.first.size() < b.first.size();
    return a.first < b.first;
  });
  auto target = paths.begin();
  for (auto& entry : keyed)
    *target++ = std::move(entry.second);
}
