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

// The tiles (indices into `tiles`, ascending) that lie far outside where the
// others are: a damaged position, which would otherwise decide the mosaic's
// extent alone. Along X and along Y in turn, tiles whose gap to the next is at
// most the largest tile side form groups; a group holding more tiles than any
// other is the mosaic, and it takes in the groups beside it while each gap is
// at most its extent so far. What lies beyond such a gap on one side is left
// out only when it is a few tiles against many (at most a quarter as many as
// the rest) and the rest's extent along that axis is at most a sixteenth of
// the whole. Tiles far apart on purpose (fields of like size) are kept, and so
// are the tiles of a mosaic with no group larger than the others. Each tile
// counts once, so tiles stacked at one place (a tile's planes) weigh as many.
// Positions beyond 2^60 pixels count as 2^60, sides beyond 2^32 as 2^32.
std::vector<size_t> kxFindStrayTiles(const std::vector<kxTileBox>& tiles);
// Where `strays` of `tiles` lie, for a warning: "x 0, y 1048576", each
// place once, the first three joined by "; " and then how many more.
std::string kxFormatTilePlaces(const std::vector<kxTileBox>& tiles, const std::vector<size_t>& strays);
