#pragma once

// Three doubles x, y, z (extents, voxel sizes and forced voxel sizes): an
// electron microscope's voxels of a few tenths of an ångström keep every
// digit the file gives them.
struct kxVector3
{
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};
