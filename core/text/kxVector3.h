#pragma once

// Three 32-bit floats x, y, z (voxel sizes and forced voxel sizes).
struct kxVector3
{
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};
