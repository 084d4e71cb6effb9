// How far a mosaic's tiles spread: every layout keeps its tiles, a wide one
// names its farthest tile and the factor.

#include "kxTileSpread.h"

#include <cmath>

#include <gtest/gtest.h>

#include "kxTestRowName.h"

namespace
{
// A grid of `columns` x `rows` tiles of `side` pixels from (x, y).
std::vector<kxTileBox> Grid(int64_t x, int64_t y, int64_t columns, int64_t rows, uint64_t side = 100)
{
  std::vector<kxTileBox> tiles;
  for (int64_t row = 0; row < rows; ++row)
    for (int64_t column = 0; column < columns; ++column)
      tiles.push_back(
        {x + column * static_cast<int64_t>(side), y + row * static_cast<int64_t>(side), side, side});
  return tiles;
}

std::vector<kxTileBox> Join(std::vector<kxTileBox> a, const std::vector<kxTileBox>& b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A tile's planes stacked at one place.
std::vector<kxTileBox> Planes(int count, kxTileBox box)
{
  return std::vector<kxTileBox>(static_cast<size_t>(count), box);
}

// `tiles` as the mosaic of plane `plane`.
std::vector<kxTileBox> OfPlane(std::vector<kxTileBox> tiles, uint64_t plane)
{
  for (kxTileBox& tile : tiles)
    tile.mPlane = plane;
  return tiles;
}

struct cSpreadCase
{
  const char* mName;
  std::vector<kxTileBox> mTiles;
  // The factor rounded down, and the farthest tile.
  double mFactor;
  size_t mFarTile;
  bool mWide;
};

using kxTileSpreadTest = testing::TestWithParam<cSpreadCase>;

TEST_P(kxTileSpreadTest, MeasuresTheFactorAndFindsTheFarthestTile)
{
  const kxTileSpread spread = kxTileSpread::Measure(GetParam().mTiles);
  EXPECT_EQ(std::floor(spread.mFactor), GetParam().mFactor);
  EXPECT_EQ(spread.IsWide(), GetParam().mWide);
  EXPECT_EQ(spread.mFarTile, GetParam().mFarTile);
}

INSTANTIATE_TEST_SUITE_P(
  Layouts, kxTileSpreadTest,
  testing::Values(
    // Real layouts: a 4 x 4 field of 64 px tiles and a 2 x 2 one 90,000 px
    // away; a row of 20 tiles of 512 px and one of 4 at y 10,000.
    cSpreadCase{"TwoFieldsFarApart", Join(Grid(0, 0, 4, 4, 64), Grid(90000, 0, 2, 2, 64)), 281, 17, true},
    cSpreadCase{"TwoThinRows", Join(Grid(0, 0, 20, 1, 512), Grid(0, 10000, 4, 1, 512)), 17, 20, true},
    // Damaged positions: one plane's subblock of a 38 x 36 image a million
    // rows down, a tile two billion pixels left of a grid.
    cSpreadCase{
      "OnePlaneMovedDown",
      Join(Join(Planes(5, {0, 0, 38, 36}), Planes(1, {0, 1048576, 38, 36})), Planes(5, {0, 0, 38, 36})),
      14564, 5, true},
    cSpreadCase{"TileMovedLeftOfAGrid", Join(Grid(0, 0, 3, 3), {{-2000000000, 200, 100, 100}}), 6000000,
                9, true},
    // Positions and sides at the ends of their types stay defined.
    cSpreadCase{"TileAtTheEndsOfTheCanvas",
                Join(Grid(0, 0, 2, 2), {{INT64_MAX, INT64_MIN, UINT64_MAX, UINT64_MAX}}),
                72057594306363248.0, 4, true},
    // Two channels of one place, one moved by 1.6 tiles in both copies of
    // its position; a 3 x 3 mosaic of two planes, one tile of one moved so.
    cSpreadCase{"APlaneSetApart",
                Join(OfPlane(Grid(0, 0, 1, 1, 640), 1), OfPlane(Grid(1024, 0, 1, 1, 640), 2)), 2, 1,
                true},
    cSpreadCase{
      "APlanesTileSetApartInAMosaic",
      Join(OfPlane(Grid(0, 0, 3, 3), 1),
           OfPlane(Join(Grid(0, 0, 3, 2), Join(Grid(0, 200, 2, 1), {{360, 200, 100, 100}})), 2)),
      1, 17, false},
    // Not wide: a mosaic with a gap, two fields 1.5 tiles apart of planes
    // alike, a tile's planes at one place, none.
    cSpreadCase{"TileATileApart", Join(Grid(0, 0, 2, 2), {{0, 350, 100, 100}}), 1, 4, false},
    cSpreadCase{"TwoPlanesOfTwoFieldsApart",
                Join(OfPlane(Join(Grid(0, 0, 1, 1), Grid(250, 0, 1, 1)), 1),
                     OfPlane(Join(Grid(0, 0, 1, 1), Grid(250, 0, 1, 1)), 2)),
                1, 1, false},
    cSpreadCase{"PlanesOfOneTile", Planes(132, {7, 9, 38, 36}), 1, 0, false},
    cSpreadCase{"NoTiles", {}, 1, 0, false}),
  kxTestRowName());

TEST(kxTileSpreadTest, DescribesTheOwnerTheFactorAndTheFarthestTile)
{
  const std::vector<kxTileBox> tiles = Join(Grid(0, 0, 4, 4, 64), Grid(90000, 0, 2, 2, 64));
  EXPECT_EQ(kxTileSpread::Measure(tiles).Describe(tiles, "image \"scan\"", "tile 18"),
            "image \"scan\" spans 281 times the area its tiles cover, mostly empty; the tile farthest "
            "from the others "
            "lies at x 90064, y 0 (tile 18)");
}
} // namespace
