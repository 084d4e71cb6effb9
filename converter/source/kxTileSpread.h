#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Where one tile of a mosaic lies on its canvas, in pixels. A position the
// file gives, so anything a damaged file may hold.
struct kxTileBox
{
  int64_t mX = 0;
  int64_t mY = 0;
  uint64_t mWidth = 0;
  uint64_t mHeight = 0;
  // The plane (channel, Z, time...) whose mosaic the tile belongs to: the
  // planes of one place lie at one place.
  uint64_t mPlane = 0;
};

// How far a mosaic's tiles spread beyond the area they cover. Geometry alone
// cannot tell a damaged position from fields far apart on purpose, so every
// tile stays in the mosaic: an extent many times the covered area is only
// worth a warning, naming the tile farthest from the others, before the user
// converts a canvas that is mostly empty. The area is that of one plane's
// tiles, so that the planes of one place set apart (a damaged position of
// one channel's tile) widen the spread as much as a tile set apart does.
struct kxTileSpread
{
  // An extent this many times the covered area is wide; half that where
  // the planes' tiles do not all lie at the same places, which those of a
  // real mosaic do. The real mosaics of the test data (CZI and LIF tile
  // scans) reach 1.2.
  static constexpr double kWideFactor = 4;
  static constexpr double kPlanesApartFactor = 2;

  // The extent's area per pixel a plane's tiles cover (the area of every
  // plane's tiles over the planes' count), at least 1. Neighbours that
  // overlap count their overlap twice, which is small beside kWideFactor.
  double mFactor = 1;
  // Whether some plane has a tile at a place where another plane has none.
  bool mPlanesApart = false;
  // The tile (an index into the tiles measured) whose centre lies farthest
  // from the median of the centres; the first of those at one place.
  size_t mFarTile = 0;

  // Positions beyond 2^60 pixels count as 2^60, sides beyond 2^32 as 2^32.
  static kxTileSpread Measure(const std::vector<kxTileBox>& tiles);
  bool IsWide() const;
  // The detail of a warning: "OWNER spans 281 times the area its tiles
  // cover, mostly empty; the tile farthest from the others lies at x 90064,
  // y 0 (TILE)".
  std::string Describe(const std::vector<kxTileBox>& tiles, const std::string& owner,
                       const std::string& tile) const;
};
