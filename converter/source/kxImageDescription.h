#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kxImageSource.h"

// One image of an input as the describe answer reports it, whatever the
// format: what every reader knows of an image before it reads a pixel.
struct kxImageDescription
{
  kxImageGeometry mGeometry;
  // The answer's imageIndex, which --image names; may leave gaps where an
  // image of the file cannot be converted.
  int64_t mImageIndex = 0;
  // The image's own name, "" when the file gives none.
  std::string mName;
  // The file the image is read from when the input is only part of it (an
  // ICS data file answers its header's image); "" for the input itself.
  std::string mPath;
  // Metadata type name of the stored samples ("UInt16", "Float", ...).
  std::string mTypeName;
  // What the input holds but cannot be read, said along with the image; the
  // image stands for the part that can be read.
  std::vector<std::string> mWarnings;
};
