#pragma once

#include <string>

#include "kxImageSource.h"

// Factor from `unit` to micrometres, 0 for a unit the converter does not
// know (which leaves the voxel size unknown).
double kxGetMicrometreFactor(const std::string& unit);

// A voxel size in micrometres if it is usable, else 0: non-finite, not
// positive or outside 1e-5 ... 1e7 µm counts as unknown.
double kxCheckVoxelSize(double micrometres);

// kxCheckVoxelSize on the three voxel sizes. Every describer's answer and
// every opened source's geometry pass through it where the converter takes
// them, so that no reader needs its own check for it.
void kxCheckVoxelSizes(kxImageGeometry& geometry);
