#pragma once

#include <string>

#include "kxTiffImageModel.h"
#include "kxTiffModelFormat.h"

// Zeiss LSM: a TIFF whose full-size pages hold the channels of one plane
// (Z fastest, then T) between thumbnail pages, described by its CZ_LSMINFO
// record. Read through the TIFF reader's pages and image source.
class kxLsmFormat : public kxTiffModelFormat<kxLsmFormat>
{
public:
  // A classic TIFF whose first directory holds tag 34412.
  static bool Sniff(const std::string& path, const std::string& head);

  // The one image of `input` as the TIFF image source reads it. Throws
  // std::runtime_error with a one-line reason.
  static kxTiffImageModel DescribeModel(const std::string& input);
};
