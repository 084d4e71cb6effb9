#pragma once

#include <cstdint>
#include <vector>

// A LIF tile scan records where each tile lies twice: its place in the
// scan's grid (FieldX, FieldY) and its stage position. Along one image axis
// the positions of a grid's tiles are an origin plus a step per grid place,
// the step at most a tile's side (the tiles of a scan touch or overlap).
// Where one tile's two records disagree, the one that agrees with the grid
// the other tiles span places it; a damaged record no longer decides the
// mosaic's extent alone.

// A tile along one image axis.
struct kxLifTileAlong
{
  // Its place in the grid along the axis, and along the other axis (its row).
  int64_t mField = 0;
  int64_t mRow = 0;
  // Its stage position in pixels; anything a damaged file may give.
  double mPosition = 0;
};

// What a tile's two records along one axis came to.
enum class kxLifTileRecord
{
  // They agree, or nothing settles which of them is right: the stage
  // position places the tile.
  Agreeing,
  // The stage position is off the grid: the grid place places the tile.
  PositionDamaged,
  // The grid place is off where the stage position lies on the grid: the
  // stage position places the tile.
  FieldDamaged
};

// The step in pixels of the grid along one axis of tiles `side` pixels
// long: found from neighbours of a row, and settled by more than half of the
// tiles agreeing on it and one origin (within an eighth of a side). Where
// steps settle as many tiles, the one nearest `preferred` in length is
// taken, if it is within an eighth of a side and nearer than the others.
// 0 where the tiles have one grid place along the axis; NaN where nothing
// settles the grid, or all tiles share one grid place.
double kxFindLifTileStep(const std::vector<kxLifTileAlong>& tiles, uint64_t side, double preferred);
// Each tile's records along the axis against the grid of `step`
// (kxFindLifTileStep; NaN leaves every tile Agreeing); the position of a
// PositionDamaged tile becomes its grid place's.
std::vector<kxLifTileRecord> kxCheckLifTileAxis(std::vector<kxLifTileAlong>& tiles, uint64_t side,
                                                double step);
