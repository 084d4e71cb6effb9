#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kxImageSource.h"

// Shape, chunking and voxel size of one resolution level of a .vxf file.
struct kxVxfLevel
{
  // (T, C, Z, Y, X).
  std::array<uint64_t, 5> mShape{};
  std::array<uint64_t, 5> mChunk{};
  // Micrometres, 0 where unknown.
  double mVoxelSizeZ = 0;
  double mVoxelSizeY = 0;
  double mVoxelSizeX = 0;
  // Whether this level halves Z of the level before it (false for level 0).
  bool mHalvesZ = false;

  // Chunks of the whole level, edge chunks included.
  uint64_t GetChunkCount() const;
  // Elements of one chunk.
  uint64_t GetChunkElementCount() const;
};

// The pyramid of an image: level 0 is the full resolution; each next level
// halves X and Y (rounding up) and halves Z only while Z is sampled more
// than twice as finely as X, so thin stacks are not squashed. Levels stop
// once X and Y are both at most 256.
std::vector<kxVxfLevel> kxPlanVxfLevels(const kxImageGeometry& geometry);
