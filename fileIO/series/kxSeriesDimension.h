#pragma once

#include <cstdint>
#include <vector>

#include "kxString.h"

// The dimension a counter of a series file name, or an entry of the layout
// without delimiter, stands for. F splits the series into several images.
using kxSeriesDimension = int32_t;

constexpr kxSeriesDimension kSeriesDimensionNone = 0;
constexpr kxSeriesDimension kSeriesDimensionX = 1;
constexpr kxSeriesDimension kSeriesDimensionY = 2;
constexpr kxSeriesDimension kSeriesDimensionZ = 3;
constexpr kxSeriesDimension kSeriesDimensionC = 4;
constexpr kxSeriesDimension kSeriesDimensionT = 5;
constexpr kxSeriesDimension kSeriesDimensionF = 6;

// "None", "X" ... "F"; "Unknown" for any other code.
kxString kxDimensionName(kxSeriesDimension dimension);
// Axis 0..4 of X..T; kxException "Unknown Dimension" for any other code.
uint32_t kxDimensionIndex(kxSeriesDimension dimension);
bool kxIsAxisDimension(kxSeriesDimension dimension);

// One entry of the layout without delimiter; None takes no part.
struct kxSeriesDimensionEntry
{
  kxSeriesDimension mDimension = kSeriesDimensionNone;
  uint64_t mSize = 0;

  bool operator==(const kxSeriesDimensionEntry& other) const
  {
    return mDimension == other.mDimension && mSize == other.mSize;
  }
};

// Text tokens and counters of a path's base name: token i is the text just
// before counter i; a name ending in text has one token more. Digit runs
// beyond 64 bits give the largest value.
void kxTokenizeFileName(const kxString& path, std::vector<kxString>& texts,
                        std::vector<uint64_t>& counters);

// A path with its tokens, ordered by counters (left one most significant),
// then text tokens, then the path.
struct kxTokenizedFileName
{
  explicit kxTokenizedFileName(kxString path);

  bool operator<(const kxTokenizedFileName& other) const;

  kxString mPath;
  std::vector<kxString> mTexts;
  std::vector<uint64_t> mCounters;
};
