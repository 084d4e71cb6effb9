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
};

// How far a mosaic's tiles spread beyond the area they cover. Geometry alone
// cannot tell a damaged position from fields far apart on purpose, so every
// tile stays in the mosaic: an extent many times the covered area is only
// worth a warning, naming the tile farthest from the others, before the user
// converts a canvas that is mostly empty.
struct kxTileSpread
{
  // An extent this many times the covered area is wide.
  static constexpr double kWideFactor = 4;

  // The extent's area per pixel the tiles cover, at least 1. Tiles at one
  // place (a tile's planes) cover it once; neighbours that overlap count
  // their overlap twice, which is small beside kWideFactor.
  double mFactor = 1;
  // The tile (an index into the tiles measured) whose centre lies farthest
  // from the median of the centres; the first of those at one place.
  size_t mFarTile = 0;

  // Positions beyond 2^60 pixels count as 2^60, sides beyond 2^32 as 2^32.
  static kxTileSpread Measure(const std::vector<kxTileBox>& tiles);
  bool IsWide() const;
  // The detail of a warning: "OWNER spans 281 times the area its tiles
  // cover; TILE lies at x 90064, y 0, farthest from the others".
  std::string Describe(const std::vector<kxTileBox>& tiles, const std::string& owner,
                       const std::string& tile) const;
};
