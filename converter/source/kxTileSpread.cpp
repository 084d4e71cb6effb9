/*
 * Measures how many times the area its tiles cover a mosaic's bounding box is, and which tile lies
 * farthest out. Measure has GetPlaces clamp the tiles and merge those of one place, then takes the
 * box, the factor and the median centre from the merged places. IsWide judges the result, and
 * Describe words it, looking the far tile up by index in the list that was measured.
 */
#include "kxTileSpread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

namespace
{
// With these bounds a far edge is at most 2^60 + 2^32 and a box side at most 2^61 + 2^32, so
// neither sum nor difference overflows int64_t.
constexpr int64_t kMaxPosition = int64_t{1} << 60;
constexpr uint64_t kMaxSide = uint64_t{1} << 32;

struct cPlaced
{
  int64_t mX;
  int64_t mY;
  int64_t mWidth;
  int64_t mHeight;
  uint64_t mPlane;
  size_t mTile;

  double GetCentre(bool alongY) const
  {
    return alongY ? static_cast<double>(mY) + 0.5 * static_cast<double>(mHeight)
                  : static_cast<double>(mX) + 0.5 * static_cast<double>(mWidth);
  }
};

// The tiles with their positions and sides clamped, each place once (its
// first tile); `covered` is the area of each plane's places over the
// planes' count, and `apart` whether a plane lacks a place another has.
std::vector<cPlaced> GetPlaces(const std::vector<kxTileBox>& tiles, double& covered, bool& apart)
{
  std::vector<cPlaced> places;
  places.reserve(tiles.size());
  for (size_t i = 0; i < tiles.size(); ++i)
  {
    const kxTileBox& tile = tiles[i];
    places.push_back({std::clamp(tile.mX, -kMaxPosition, kMaxPosition),
                      std::clamp(tile.mY, -kMaxPosition, kMaxPosition),
                      static_cast<int64_t>(std::min(tile.mWidth, kMaxSide)),
                      static_cast<int64_t>(std::min(tile.mHeight, kMaxSide)), tile.mPlane, i});
  }
  const auto key = [](const cPlaced& place) {
    return std::make_tuple(place.mX, place.mY, place.mWidth, place.mHeight, place.mPlane, place.mTile);
  };
  // Sorting by place, then plane, then tile puts equal places side by side and equal planes side
  // by side within them, so the loop below need only compare neighbours.
  std::sort(
    places.begin(), places.end(), [&](const cPlaced& a, const cPlaced& b) { return key(a) < key(b); });
  const auto samePlace = [](const cPlaced& a, const cPlaced& b) {
    return a.mX == b.mX && a.mY == b.mY && a.mWidth == b.mWidth && a.mHeight == b.mHeight;
  };
  std::vector<uint64_t> planes;
  planes.reserve(places.size());
  covered = 0;
  // Places held by a plane, each counted once per plane.
  size_t held = 0;
  // Each place once, as its first tile; its area once per plane.
  size_t kept = 0;
  for (size_t i = 0; i < places.size(); ++i)
  {
    const cPlaced& place = places[i];
    planes.push_back(place.mPlane);
    const bool newPlace = i == 0 || !samePlace(places[i - 1], place);
    if (newPlace || places[i - 1].mPlane != place.mPlane)
    {
      covered += static_cast<double>(place.mWidth) * static_cast<double>(place.mHeight);
      ++held;
    }
    // Compacts in place: kept never exceeds i, so the previous entry still has its place and plane
    // when the next one is compared with it.
    if (newPlace)
      places[kept++] = place;
    else if (place.mTile < places[kept - 1].mTile)
      places[kept - 1].mTile = place.mTile;
  }
  places.resize(kept);
  std::sort(planes.begin(), planes.end());
  const size_t planeCount =
    static_cast<size_t>(std::unique(planes.begin(), planes.end()) - planes.begin());
  if (planeCount > 0)
    covered /= static_cast<double>(planeCount);
  // Three places on two planes make held 6 when both planes have all of them; 5 means that one
  // plane lacks a place.
  apart = held != kept * planeCount;
  return places;
}

double GetMedianCentre(const std::vector<cPlaced>& places, bool alongY)
{
  std::vector<double> centres;
  centres.reserve(places.size());
  for (const cPlaced& place : places)
    centres.push_back(place.GetCentre(alongY));
  // The lower median, an actual centre: of four centres, index (4 - 1) / 2 = 1. Needs at least one
  // place, which Measure ensures by returning early.
  const auto middle = centres.begin() + static_cast<ptrdiff_t>((centres.size() - 1) / 2);
  std::nth_element(centres.begin(), middle, centres.end());
  return *middle;
}
} // namespace

kxTileSpread kxTileSpread::Measure(const std::vector<kxTileBox>& tiles)
{
  kxTileSpread spread;
  double covered = 0;
  const std::vector<cPlaced> places = GetPlaces(tiles, covered, spread.mPlanesApart);
  if (places.empty())
    return spread;
  int64_t left = INT64_MAX;
  int64_t top = INT64_MAX;
  int64_t right = INT64_MIN;
  int64_t bottom = INT64_MIN;
  for (const cPlaced& place : places)
  {
    left = std::min(left, place.mX);
    top = std::min(top, place.mY);
    right = std::max(right, place.mX + place.mWidth);
    bottom = std::max(bottom, place.mY + place.mHeight);
  }
  // Multiplied as doubles, since two sides near 2^61 would overflow an integer.
  const double extent = static_cast<double>(right - left) * static_cast<double>(bottom - top);
  // Overlapping tiles can cover more than the box, hence the floor of 1; with no covered area the
  // factor keeps its default of 1.
  if (covered > 0)
    spread.mFactor = std::max(1.0, extent / covered);
  const double middleX = GetMedianCentre(places, false);
  const double middleY = GetMedianCentre(places, true);
  double farthest = -1;
  for (const cPlaced& place : places)
  {
    const double distance = std::hypot(place.GetCentre(false) - middleX, place.GetCentre(true) - middleY);
    // The places run in order of position, not of tile, so a tie needs the index compared to give
    // the lowest tile.
    if (distance > farthest || (distance == farthest && place.mTile < spread.mFarTile))
    {
      farthest = distance;
      spread.mFarTile = place.mTile;
    }
  }
  return spread;
}

bool kxTileSpread::IsWide() const
{
  // A factor of 2.5 is wide only when the planes lie apart; 4 is wide either way.
  return mFactor >= kWideFactor || (mPlanesApart && mFactor >= kPlanesApartFactor);
}

std::string kxTileSpread::Describe(const std::vector<kxTileBox>& tiles, const std::string& owner,
                                   const std::string& tile) const
{
  // Rounded down, so that 3.96, which is below kWideFactor, reads 3.9 and not 4.0.
  char factor[64];
  // Tenths below ten, where the warning starts.
  if (mFactor < 10)
    std::snprintf(factor, sizeof factor, "%.1f", std::floor(mFactor * 10) / 10);
  else
    std::snprintf(factor, sizeof factor, "%.0f", std::floor(mFactor));
  // Must be the list given to Measure; at() throws when the index is outside it, as for an empty
  // list. The position shown is the tile's own, not the clamped one.
  const kxTileBox& far = tiles.at(mFarTile);
  return owner + " spans " + factor +
         " times the area its tiles cover, mostly empty; the tile farthest " +
         "from the others lies at x " + std::to_string(far.mX) + ", y " + std::to_string(far.mY) + " (" +
         tile + ")";
}
