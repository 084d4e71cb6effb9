#include "kxSeriesList.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "kxFileReaderSeriesFileCheck.h"
#include "kxSeriesNameTools.h"
#include "kxStringTools.h"

namespace
{
// Files beyond this count are taken by name alone: asking the reader about
// each of them would cost more than the listing.
constexpr size_t kMaximumCheckedFiles = 10;

size_t SkipDigits(std::string_view text, size_t position, bool digits)
{
  while (position < text.size() && kxIsDigit(text[position]) == digits)
    ++position;
  return position;
}

// The text and number groups of a stem, as kxGetTextGroups and
// kxGetNumberGroups give them (a leading digit run belongs to the first text
// group), viewed in place so that a folder of many names costs no copies.
struct cNameShape
{
  void Read(std::string_view stem)
  {
    mTexts.clear();
    mNumbers.clear();
    size_t position = 0;
    if (!stem.empty() && kxIsDigit(stem[0]))
    {
      const size_t digitsEnd = SkipDigits(stem, 0, true);
      if (digitsEnd == stem.size())
      {
        mNumbers.push_back(stem);
        return;
      }
      position = SkipDigits(stem, digitsEnd, false);
      mTexts.push_back(stem.substr(0, position));
    }
    while (position < stem.size())
    {
      const bool digits = kxIsDigit(stem[position]);
      const size_t end = SkipDigits(stem, position, digits);
      (digits ? mNumbers : mTexts).push_back(stem.substr(position, end - position));
      position = end;
    }
  }

  std::vector<std::string_view> mTexts;
  std::vector<std::string_view> mNumbers;
};

struct cNameParts
{
  std::string_view mStem;
  std::string_view mExtension;
};

// Stem and extension at the last "."; without one both are the whole name.
cNameParts SplitName(std::string_view name)
{
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos)
    return {name, name};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

char ToUpper(char c)
{
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `candidate` equals `reference` as it stands or after upper-casing the
// candidate; the reference is taken as it is.
bool EqualsOneSided(std::string_view candidate, std::string_view reference)
{
  if (candidate == reference)
    return true;
  if (candidate.size() != reference.size())
    return false;
  for (size_t i = 0; i < candidate.size(); ++i)
    if (ToUpper(candidate[i]) != reference[i])
      return false;
  return true;
}

// Whether the entry is a regular file, links followed. The listing's own
// file type spares a stat for all but links and unknown types.
bool IsRegularFile(const dirent& entry, const kxString& folder)
{
  if (entry.d_type == DT_REG)
    return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
    return false;
  struct stat status;
  return stat((folder + entry.d_name).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Appends every digit run of the path as an unsigned number; a run beyond
// 64 bits gives the largest value, so long time stamps still order correctly.
void AppendNumbers(std::string_view path, std::vector<uint64_t>& numbers)
{
  size_t position = 0;
  while (position < path.size())
  {
    uint64_t value = 0;
    if (kxReadNumberAt(path, position, value))
    {
      numbers.push_back(value);
      position = SkipDigits(path, position, true);
    }
    else
      ++position;
  }
}

// The order of the texts by their numbers (fewer numbers first, then the
// first differing number); equal keys keep their order. The first numbers
// of each key sit inline, so most comparisons touch no other memory.
constexpr size_t kInline = 3;

std::vector<size_t> OrderByNumbers(const std::vector<std::string_view>& texts)
{
  struct cKey
  {
    size_t mCount;
    size_t mStart;
    size_t mIndex;
    uint64_t mFirst[kInline];
  };
  std::vector<uint64_t> numbers;
  std::vector<cKey> keys;
  keys.reserve(texts.size());
  for (size_t index = 0; index < texts.size(); ++index)
  {
    const size_t start = numbers.size();
    AppendNumbers(texts[index], numbers);
    cKey key{numbers.size() - start, start, index, {0, 0, 0}};
    std::copy_n(numbers.begin() + static_cast<std::ptrdiff_t>(start), std::min(key.mCount, kInline),
                key.mFirst);
    keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end(), [&numbers](const cKey& a, const cKey& b) {
    if (a.mCount != b.mCount)
      return a.mCount < b.mCount;
    for (size_t i = 0; i < std::min(a.mCount, kInline); ++i)
      if (a.mFirst[i] != b.mFirst[i])
        return a.mFirst[i] < b.mFirst[i];
    for (size_t i = kInline; i < a.mCount; ++i)
      if (numbers[a.mStart + i] != numbers[b.mStart + i])
        return numbers[a.mStart + i] < numbers[b.mStart + i];
    return a.mIndex < b.mIndex;
  });
  std::vector<size_t> order;
  order.reserve(keys.size());
  for (const cKey& key : keys)
    order.push_back(key.mIndex);
  return order;
}
} // namespace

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
  const kxString name = mPath.substr(separator + 1);
  const cNameParts input = SplitName(name);
  cNameShape inputShape;
  inputShape.Read(input.mStem);
  if (inputShape.mTexts.empty())
  {
    push_back(mPath);
    return;
  }
  const size_t numberCount = inputShape.mNumbers.size();
  const size_t fixedNumbers =
    mVariableCounters > 0 && mVariableCounters < numberCount ? numberCount - mVariableCounters : 0;

  std::vector<kxString> names;
  DIR* directory = folder.empty() ? nullptr : opendir(folder.c_str());
  cNameShape shape;
  while (directory)
  {
    const dirent* entry = readdir(directory);
    if (!entry)
      break;
    const std::string_view candidateName = entry->d_name;
    const cNameParts candidate = SplitName(candidateName);
    if (mExtensionMustMatch && !EqualsOneSided(candidate.mExtension, input.mExtension))
      continue;
    shape.Read(candidate.mStem);
    if (shape.mTexts.size() != inputShape.mTexts.size() ||
        !std::equal(shape.mTexts.begin(), shape.mTexts.end(), inputShape.mTexts.begin(),
                    EqualsOneSided) ||
        shape.mNumbers.size() != numberCount ||
        !std::equal(inputShape.mNumbers.begin(), inputShape.mNumbers.begin() + fixedNumbers,
                    shape.mNumbers.begin()))
      continue;
    if (IsRegularFile(*entry, folder))
      names.emplace_back(candidateName);
  }
  if (directory)
    closedir(directory);

  // The folder is the same for every member, so its numbers cannot change
  // the order: the names alone are compared.
  std::vector<std::string_view> views(names.begin(), names.end());
  for (size_t index : OrderByNumbers(views))
    push_back(folder + names[index]);
}

void kxSeriesList::FilterByFileCheck()
{
  if (!mFileCheck || size() > kMaximumCheckedFiles)
    return;
  remove_if([this](const kxString& path) { return !mFileCheck->IsFileOfImage(path); });
}

std::set<kxString> kxSeriesList::GetFileNames() const
{
  return std::set<kxString>(begin(), end());
}

void kxSeriesList::SortByNumbers(std::list<kxString>& paths)
{
  std::vector<kxString> sorted(std::make_move_iterator(paths.begin()),
                               std::make_move_iterator(paths.end()));
  const std::vector<std::string_view> views(sorted.begin(), sorted.end());
  auto target = paths.begin();
  for (size_t index : OrderByNumbers(views))
    *target++ = std::move(sorted[index]);
}
