#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kxImageSource.h"
#include "kxVxfLevelPlan.h"

// What the metadata document says about where the image came from and how
// it was stored, beyond the image's own geometry.
struct kxVxfOrigin
{
  std::string mSourcePath;
  int64_t mImageIndex = 0;
  int32_t mCompression = 0;
  // Warnings true of the output ("the file ends early: ..."), so that a
  // reader can tell an incomplete image from a whole one.
  std::vector<std::string> mWarnings;
};

// The JSON document of a .vxf file's /metadata dataset. Unknown values
// (voxel sizes of 0, a missing time increment, channel names or colours)
// are null, never invented.
std::string kxMakeVxfMetadata(const kxImageGeometry& geometry, const std::vector<kxVxfLevel>& levels,
                              const kxVxfOrigin& origin);

// "uint8", "uint16", ... as the document and the file's element types name them.
std::string kxGetVxfDataTypeName(kxElementType type);
