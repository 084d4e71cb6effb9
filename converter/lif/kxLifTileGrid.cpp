#include "kxLifTileGrid.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace
{
// The steps the grid is tried with: those that neighbours show most often.
constexpr size_t kMaxSteps = 3;

// How far a tile may lie from its grid place: real positions are exact, but
// may be rounded where they were written.
double GetTolerance(uint64_t side)
{
  return std::max(1.0, static_cast<double>(side) / 8);
}

// A grid along the axis and the tiles that lie on it.
struct cFit
{
  double mStep = 0;
  double mOrigin = 0;
  std::vector<bool> mOnGrid;
  size_t mAgreeing = 0;
  // The grid places its tiles span.
  int64_t mFirstField = 0;
  int64_t mLastField = 0;
};

// The steps between neighbours of a row (tiles sorted by row, then grid
// place) that a grid can have, grouped within `tolerance`, the most often
// seen first. One grid place along the axis has the step 0.
std::vector<double> FindSteps(const std::vector<kxLifTileAlong>& tiles, double side, double tolerance)
{
  if (std::all_of(tiles.begin(), tiles.end(),
                  [&](const kxLifTileAlong& tile) { return tile.mField == tiles[0].mField; }))
    return {0};
  std::vector<size_t> order(tiles.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return std::make_pair(tiles[a].mRow, tiles[a].mField) <
           std::make_pair(tiles[b].mRow, tiles[b].mField);
  });
  std::vector<double> steps;
  for (size_t k = 1; k < order.size(); ++k)
  {
    const kxLifTileAlong& a = tiles[order[k - 1]];
    const kxLifTileAlong& b = tiles[order[k]];
    if (a.mRow != b.mRow || a.mField == b.mField)
      continue;
    const double step =
      (b.mPosition - a.mPosition) / (static_cast<double>(b.mField) - static_cast<double>(a.mField));
    // Tiles of a scan touch or overlap, and two grid places are two places.
    if (std::isfinite(step) && std::fabs(step) > tolerance && std::fabs(step) <= side + tolerance)
      steps.push_back(step);
  }
  std::sort(steps.begin(), steps.end());
  std::vector<std::pair<size_t, double>> groups;
  for (size_t first = 0, last = 0; first < steps.size(); first = last)
  {
    while (last < steps.size() && steps[last] - steps[first] <= tolerance)
      ++last;
    groups.emplace_back(last - first, steps[(first + last) / 2]);
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<double> found;
  for (size_t k = 0; k < groups.size() && k < kMaxSteps; ++k)
    found.push_back(groups[k].second);
  return found;
}

// The origin that most tiles agree on (within `tolerance`) with `step`.
cFit Fit(const std::vector<kxLifTileAlong>& tiles, double step, double tolerance)
{
  std::vector<std::pair<double, size_t>> origins;
  for (size_t i = 0; i < tiles.size(); ++i)
  {
    const double origin = tiles[i].mPosition - step * static_cast<double>(tiles[i].mField);
    if (std::isfinite(origin))
      origins.emplace_back(origin, i);
  }
  std::sort(origins.begin(), origins.end());
  size_t bestFirst = 0;
  size_t bestLast = 0;
  for (size_t first = 0, last = 0; first < origins.size(); ++first)
  {
    while (last < origins.size() && origins[last].first - origins[first].first <= tolerance)
      ++last;
    if (last - first > bestLast - bestFirst)
    {
      bestFirst = first;
      bestLast = last;
    }
  }
  cFit fit;
  fit.mStep = step;
  fit.mOnGrid.assign(tiles.size(), false);
  fit.mAgreeing = bestLast - bestFirst;
  if (fit.mAgreeing == 0)
    return fit;
  fit.mOrigin = origins[(bestFirst + bestLast) / 2].first;
  fit.mFirstField = INT64_MAX;
  fit.mLastField = INT64_MIN;
  for (size_t k = bestFirst; k < bestLast; ++k)
  {
    const int64_t field = tiles[origins[k].second].mField;
    fit.mOnGrid[origins[k].second] = true;
    fit.mFirstField = std::min(fit.mFirstField, field);
    fit.mLastField = std::max(fit.mLastField, field);
  }
  return fit;
}
} // namespace

double kxFindLifTileStep(const std::vector<kxLifTileAlong>& tiles, uint64_t side, double preferred)
{
  // Tiles that all share one grid place say nothing of a grid.
  if (std::all_of(tiles.begin(), tiles.end(), [&](const kxLifTileAlong& tile) {
        return tile.mField == tiles[0].mField && tile.mRow == tiles[0].mRow;
      }))
    return NAN;
  const double tolerance = GetTolerance(side);
  std::vector<cFit> fits;
  size_t agreeing = 0;
  for (double step : FindSteps(tiles, static_cast<double>(side), tolerance))
  {
    fits.push_back(Fit(tiles, step, tolerance));
    agreeing = std::max(agreeing, fits.back().mAgreeing);
  }
  if (agreeing * 2 <= tiles.size())
    return NAN;
  std::vector<std::pair<double, double>> tied;
  for (const cFit& fit : fits)
    if (fit.mAgreeing == agreeing)
      tied.emplace_back(std::fabs(std::fabs(fit.mStep) - std::fabs(preferred)), fit.mStep);
  if (tied.size() == 1)
    return tied[0].second;
  if (std::isnan(preferred))
    return NAN;
  // Of steps that settle as many tiles, the one nearest `preferred`.
  std::sort(tied.begin(), tied.end());
  return tied[0].first <= tolerance && tied[0].first < tied[1].first ? tied[0].second : NAN;
}

std::vector<kxLifTileRecord> kxCheckLifTileAxis(std::vector<kxLifTileAlong>& tiles, uint64_t side,
                                                double step)
{
  std::vector<kxLifTileRecord> records(tiles.size(), kxLifTileRecord::Agreeing);
  if (std::isnan(step))
    return records;
  const double tolerance = GetTolerance(side);
  const cFit grid = Fit(tiles, step, tolerance);
  const auto inGrid = [&](double field) {
    return field >= static_cast<double>(grid.mFirstField) &&
           field <= static_cast<double>(grid.mLastField);
  };
  for (size_t i = 0; i < tiles.size(); ++i)
  {
    if (grid.mOnGrid[i])
      continue;
    // A position on the grid at another place than its grid place: the grid
    // place is damaged. Else a grid place among the others' places: the
    // position is.
    kxLifTileAlong& tile = tiles[i];
    const double place = step == 0 ? 0 : std::round((tile.mPosition - grid.mOrigin) / step);
    if (step != 0 && inGrid(place) &&
        std::fabs(tile.mPosition - (grid.mOrigin + step * place)) <= tolerance)
    {
      records[i] = kxLifTileRecord::FieldDamaged;
    }
    else if (inGrid(static_cast<double>(tile.mField)))
    {
      tile.mPosition = grid.mOrigin + step * static_cast<double>(tile.mField);
      records[i] = kxLifTileRecord::PositionDamaged;
    }
  }
  return records;
}
