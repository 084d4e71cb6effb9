// Tiles placed far outside a mosaic's others: a damaged position is left out,
// fields far apart on purpose are kept.

#include "kxStrayTiles.h"

#include <gtest/gtest.h>

#include "kxTestRowName.h"

namespace
{
// A grid of `columns` x `rows` tiles of 100 x 100 pixels from (x, y).
std::vector<kxTileBox> Grid(int64_t x, int64_t y, int64_t columns, int64_t rows)
{
  std::vector<kxTileBox> tiles;
  for (int64_t row = 0; row < rows; ++row)
    for (int64_t column = 0; column < columns; ++column)
      tiles.push_back({x + column * 100, y + row * 100, 100, 100});
  return tiles;
}

std::vector<kxTileBox> Join(std::vector<kxTileBox> a, const std::vector<kxTileBox>& b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct cStrayCase
{
  const char* mName;
  std::vector<kxTileBox> mTiles;
  std::vector<size_t> mStrays;
};

using kxStrayTilesTest = testing::TestWithParam<cStrayCase>;

TEST_P(kxStrayTilesTest, LeavesOutOnlyAFewTilesFarFromTheRest)
{
  EXPECT_EQ(kxFindStrayTiles(GetParam().mTiles), GetParam().mStrays);
}

// A tile's planes stacked at one place count as many tiles.
std::vector<kxTileBox> Planes(int count, kxTileBox box)
{
  return std::vector<kxTileBox>(static_cast<size_t>(count), box);
}

INSTANTIATE_TEST_SUITE_P(
  Layouts, kxStrayTilesTest,
  testing::Values(
    // One plane's subblock of a 38 x 36 image moved a million rows down.
    cStrayCase{
      "OnePlaneMovedDown",
      Join(Join(Planes(5, {0, 0, 38, 36}), Planes(1, {0, 1048576, 38, 36})), Planes(5, {0, 0, 38, 36})),
      {5}},
    cStrayCase{"TileMovedLeftInAGrid", Join(Grid(0, 0, 3, 3), {{-2000000000, 200, 100, 100}}), {9}},
    cStrayCase{"TileMovedAlongBothAxes", Join({{5000000, 5000000, 100, 100}}, Grid(0, 0, 2, 2)), {0}},
    cStrayCase{"TwoTilesOnOppositeSides",
               Join(Join(Grid(0, 0, 4, 2), {{0, 1 << 30, 100, 100}}), {{0, -(1 << 30), 100, 100}}),
               {8, 9}},
    // Positions and sides at the ends of their types stay defined.
    cStrayCase{"TileAtTheEndsOfTheCanvas",
               Join(Grid(0, 0, 2, 2), {{INT64_MAX, INT64_MIN, UINT64_MAX, UINT64_MAX}}),
               {4}},
    // A tile within the mosaic's extent of it joins the mosaic.
    cStrayCase{"NeighbourBeyondATileSideIsTakenIn",
               Join(Grid(0, 0, 2, 2), {{0, 350, 100, 100}, {0, 1000000, 100, 100}}),
               {5}},
    // Kept: fields of like size far apart, a tile too near to matter, too
    // few tiles to tell which is astray.
    cStrayCase{"TwoFieldsFarApart", Join(Grid(0, 0, 2, 2), Grid(90000, 0, 2, 2)), {}},
    cStrayCase{"FieldAndOneAThirdItsSize", Join(Grid(0, 0, 3, 2), Grid(0, 1000000, 2, 1)), {}},
    cStrayCase{"TileWithinSixteenExtents", Join(Grid(0, 0, 2, 2), {{0, 2900, 100, 100}}), {}},
    cStrayCase{"TileBeyondSixteenExtents", Join(Grid(0, 0, 2, 2), {{0, 3300, 100, 100}}), {4}},
    cStrayCase{"OneOfTwoTiles", {{0, 0, 100, 100}, {0, 1000000, 100, 100}}, {}},
    cStrayCase{"NoTiles", {}, {}}),
  kxTestRowName());

TEST(kxTilePlacesTest, AreNamedOnceAndTheRestCounted)
{
  const std::vector<kxTileBox> tiles = {{0, 5, 1, 1}, {0, 5, 1, 1}, {-3, 7, 1, 1},
                                        {9, 9, 1, 1}, {8, 8, 1, 1}, {1, 1, 1, 1}};
  EXPECT_EQ(kxFormatTilePlaces(tiles, {0}), "x 0, y 5");
  EXPECT_EQ(kxFormatTilePlaces(tiles, {0, 1, 2, 3, 4, 5}), "x 0, y 5; x -3, y 7; x 9, y 9 and 2 more");
}
} // namespace
