/*
 * Turns dimension codes into names and axis indices, and splits a base name into alternating text
 * and digit runs, which the tokenized name stores once so that sorting compares numbers by value.
 */
#include "kxSeriesDimension.h"

#include "kxException.h"
#include "kxFileTools.h"
#include "kxSeriesNameTools.h"
#include "kxStringTools.h"

namespace
{
// Indexed by the dimension code, so the order must follow the constants.
const char* const kNames[] = {"None", "X", "Y", "Z", "C", "T", "F"};
} // namespace

kxString kxDimensionName(kxSeriesDimension dimension)
{
  if (dimension < kSeriesDimensionNone || dimension > kSeriesDimensionF)
    return "Unknown";
  return kNames[dimension];
}

bool kxIsAxisDimension(kxSeriesDimension dimension)
{
  return dimension >= kSeriesDimensionX && dimension <= kSeriesDimensionT;
}

uint32_t kxDimensionIndex(kxSeriesDimension dimension)
{
  if (!kxIsAxisDimension(dimension))
    throw kxException("kxException", "Unknown Dimension");
  return static_cast<uint32_t>(dimension - kSeriesDimensionX);
}

void kxTokenizeFileName(const kxString& path, std::vector<kxString>& texts,
                        std::vector<uint64_t>& counters)
{
  texts.clear();
  counters.clear();
  const kxString name = kxFileTools::GetBaseName(path);
  size_t position = 0;
  while (position < name.size() && !kxIsDigit(name[position]))
    ++position;
  // Pushed even when empty, which keeps token i just before counter i: "12_a3" gives the texts ""
  // and "_a" and the counters 12 and 3.
  texts.push_back(name.substr(0, position));
  while (position < name.size())
  {
    uint64_t value = 0;
    kxReadNumberAt(name, position, value);
    while (position < name.size() && kxIsDigit(name[position]))
      ++position;
    counters.push_back(value);
    const size_t start = position;
    while (position < name.size() && !kxIsDigit(name[position]))
      ++position;
    // Only a digit run that ends the name has no text after it; no empty token is added then.
    if (position > start)
      texts.push_back(name.substr(start, position - start));
  }
}

kxTokenizedFileName::kxTokenizedFileName(kxString path) : mPath(std::move(path))
{
  kxTokenizeFileName(mPath, mTexts, mCounters);
}

bool kxTokenizedFileName::operator<(const kxTokenizedFileName& other) const
{
  // By value 2 sorts before 10, which byte order would reverse; names with unequal counter counts
  // skip this step.
  if (mCounters.size() == other.mCounters.size() && mCounters != other.mCounters)
    return mCounters < other.mCounters;
  if (mTexts.size() == other.mTexts.size() && mTexts != other.mTexts)
    return mTexts < other.mTexts;
  return mPath < other.mPath;
}
