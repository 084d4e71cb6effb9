#pragma once

#include <cstdint>

#include "kxImageSource.h"

// Writes the next level's plane of ceil(sizeX/2) x ceil(sizeY/2) voxels into
// `target`: each voxel is the mean of the 2x2 block of `first` (2x2x2 with
// `second`, the next plane, when Z is halved too). Blocks cut by the image's
// edge average the voxels they hold. Integer means are rounded to nearest,
// halves away from zero.
void kxReduceVxfPlane(kxElementType type, const void* first, const void* second, uint64_t sizeX,
                      uint64_t sizeY, void* target);
