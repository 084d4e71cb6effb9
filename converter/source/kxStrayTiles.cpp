#include "kxStrayTiles.h"

#include <algorithm>
#include <set>
#include <utility>

namespace
{
constexpr int64_t kMaxPosition = int64_t{1} << 60;
constexpr uint64_t kMaxSide = uint64_t{1} << 32;
// Tiles of the rest per tile left out, at least.
constexpr uint64_t kRestPerStray = 4;
// The whole extent along an axis per extent of the rest, at least.
constexpr double kGrowth = 16;

struct cSpan
{
  int64_t mStart;
  int64_t mEnd;
  size_t mTile;
};

// Tiles whose spans follow on within the link distance.
struct cGroup
{
  int64_t mStart;
  int64_t mEnd;
  // Its spans, [mFirst, mLast) of the sorted ones.
  size_t mFirst;
  size_t mLast;
};

int64_t GetSide(uint64_t side)
{
  return static_cast<int64_t>(std::min(side, kMaxSide));
}

// Clears `kept` of the tiles that lie far outside the others along X or Y;
// whether it cleared any.
bool CutAlong(const std::vector<kxTileBox>& tiles, bool alongY, std::vector<bool>& kept)
{
  std::vector<cSpan> spans;
  int64_t link = 1;
  for (size_t i = 0; i < tiles.size(); ++i)
    if (kept[i])
    {
      const kxTileBox& tile = tiles[i];
      const int64_t start = std::clamp(alongY ? tile.mY : tile.mX, -kMaxPosition, kMaxPosition);
      spans.push_back({start, start + GetSide(alongY ? tile.mHeight : tile.mWidth), i});
      link = std::max({link, GetSide(tile.mWidth), GetSide(tile.mHeight)});
    }
  std::sort(spans.begin(), spans.end(), [](const cSpan& a, const cSpan& b) {
    return a.mStart != b.mStart ? a.mStart < b.mStart : a.mTile < b.mTile;
  });
  std::vector<cGroup> groups;
  for (size_t i = 0; i < spans.size(); ++i)
    if (groups.empty() || spans[i].mStart - groups.back().mEnd > link)
      groups.push_back({spans[i].mStart, spans[i].mEnd, i, i + 1});
    else
    {
      groups.back().mEnd = std::max(groups.back().mEnd, spans[i].mEnd);
      groups.back().mLast = i + 1;
    }
  const auto size = [](const cGroup& group) { return group.mLast - group.mFirst; };
  size_t main = 0;
  bool alone = true;
  for (size_t g = 1; g < groups.size(); ++g)
    if (size(groups[g]) >= size(groups[main]))
    {
      alone = size(groups[g]) > size(groups[main]);
      main = g;
    }
  if (groups.size() < 2 || !alone)
    return false;
  // The mosaic takes in its neighbours while they lie within its extent.
  size_t first = main;
  size_t last = main;
  int64_t low = groups[main].mStart;
  int64_t high = groups[main].mEnd;
  for (bool grown = true; grown;)
  {
    grown = false;
    if (first > 0 && low - groups[first - 1].mEnd <= high - low)
    {
      low = std::min(low, groups[--first].mStart);
      grown = true;
    }
    if (last + 1 < groups.size() && groups[last + 1].mStart - high <= high - low)
    {
      high = std::max(high, groups[++last].mEnd);
      grown = true;
    }
  }
  const uint64_t rest = groups[last].mLast - groups[first].mFirst;
  const double extent = static_cast<double>(std::max<int64_t>(high - low, 1));
  // The spans beyond the mosaic on one side, [begin, end) of the sorted.
  const auto cut = [&](size_t begin, size_t end, int64_t whole) {
    if (begin == end || (end - begin) * kRestPerStray > rest ||
        static_cast<double>(whole) < kGrowth * extent)
      return false;
    for (size_t i = begin; i < end; ++i)
      kept[spans[i].mTile] = false;
    return true;
  };
  int64_t far = high;
  for (size_t g = last + 1; g < groups.size(); ++g)
    far = std::max(far, groups[g].mEnd);
  const bool below = cut(0, groups[first].mFirst, high - groups.front().mStart);
  const bool above = cut(groups[last].mLast, spans.size(), far - low);
  return below || above;
}
} // namespace

std::vector<size_t> kxFindStrayTiles(const std::vector<kxTileBox>& tiles)
{
  std::vector<bool> kept(tiles.size(), true);
  // Each cut shrinks an axis's extent sixteenfold, so this ends within a few
  // rounds.
  for (bool cut = true; cut;)
  {
    const bool alongX = CutAlong(tiles, false, kept);
    const bool alongY = CutAlong(tiles, true, kept);
    cut = alongX || alongY;
  }
  std::vector<size_t> strays;
  for (size_t i = 0; i < tiles.size(); ++i)
    if (!kept[i])
      strays.push_back(i);
  return strays;
}

std::string kxFormatTilePlaces(const std::vector<kxTileBox>& tiles, const std::vector<size_t>& strays)
{
  std::set<std::pair<int64_t, int64_t>> places;
  std::string text;
  for (size_t i : strays)
    if (places.insert({tiles[i].mX, tiles[i].mY}).second && places.size() <= 3)
      text += (text.empty() ? "x " : "; x ") + std::to_string(tiles[i].mX) + ", y " +
              std::to_string(tiles[i].mY);
  if (places.size() > 3)
    text += " and " + std::to_string(places.size() - 3) + " more";
  return text;
}
