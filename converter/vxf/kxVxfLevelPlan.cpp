/*
 * Plans the resolution pyramid from the image's geometry alone. Level 0 takes the image's own
 * sizes, and each further level is worked out from the one before it, with its chunk shape cut to
 * its own shape. The counting methods need a level whose chunk is already set.
 */
#include "kxVxfLevelPlan.h"

#include <algorithm>

namespace
{
const uint64_t kChunkXY = 256;
const uint64_t kChunkZ = 16;

uint64_t HalfRoundedUp(uint64_t size)
{
  // Adding the remainder avoids the overflow of size + 1: 5 gives 3, and 1 stays 1.
  return size / 2 + size % 2;
}

uint64_t DivideRoundedUp(uint64_t value, uint64_t divisor)
{
  return value / divisor + (value % divisor != 0 ? 1 : 0);
}

void SetChunk(kxVxfLevel& level)
{
  level.mChunk = {1, 1, std::min(kChunkZ, level.mShape[2]), std::min(kChunkXY, level.mShape[3]),
                  std::min(kChunkXY, level.mShape[4])};
}
} // namespace

uint64_t kxVxfLevel::GetChunkCount() const
{
  uint64_t count = 1;
  // Needs non-zero chunk sizes; 600 columns in chunks of 256 count as 3.
  for (std::size_t axis = 0; axis < mShape.size(); ++axis)
    count *= DivideRoundedUp(mShape[axis], mChunk[axis]);
  return count;
}

uint64_t kxVxfLevel::GetChunkElementCount() const
{
  return mChunk[2] * mChunk[3] * mChunk[4];
}

std::vector<kxVxfLevel> kxPlanVxfLevels(const kxImageGeometry& geometry)
{
  std::vector<kxVxfLevel> levels(1);
  kxVxfLevel& first = levels.front();
  first.mShape = {geometry.mSizeT, geometry.mSizeC, geometry.mSizeZ, geometry.mSizeY, geometry.mSizeX};
  first.mVoxelSizeZ = geometry.mVoxelSizeZ;
  first.mVoxelSizeY = geometry.mVoxelSizeY;
  first.mVoxelSizeX = geometry.mVoxelSizeX;
  SetChunk(first);

  // 1000 x 600 goes to 500 x 300, then 250 x 150: three levels.
  while (levels.back().mShape[3] > kChunkXY || levels.back().mShape[4] > kChunkXY)
  {
    const kxVxfLevel previous = levels.back();
    kxVxfLevel next = previous;
    next.mShape[3] = HalfRoundedUp(previous.mShape[3]);
    next.mShape[4] = HalfRoundedUp(previous.mShape[4]);
    next.mVoxelSizeY = previous.mVoxelSizeY * 2;
    next.mVoxelSizeX = previous.mVoxelSizeX * 2;
    // Unknown steps (0) give no reason to squash Z; a single plane has
    // nothing to halve.
    next.mHalvesZ = previous.mShape[2] > 1 && previous.mVoxelSizeZ > 0 && previous.mVoxelSizeX > 0 &&
                    previous.mVoxelSizeZ < previous.mVoxelSizeX / 2;
    // Steps of Z 0.2 and X 0.5 halve Z, as 0.2 < 0.25; the next level compares 0.4 with 0.5 and
    // halves again.
    if (next.mHalvesZ)
    {
      next.mShape[2] = HalfRoundedUp(previous.mShape[2]);
      next.mVoxelSizeZ = previous.mVoxelSizeZ * 2;
    }
    SetChunk(next);
    levels.push_back(next);
  }
  return levels;
}
