#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kxImageDescription.h"
#include "kxImageSource.h"
#include "kxTiffImageModel.h"

// Zeiss LSM: a TIFF whose full-size pages hold the channels of one plane
// (Z fastest, then T) between thumbnail pages, described by its CZ_LSMINFO
// record. Read through the TIFF reader's pages and image source.
class kxLsmFormat
{
public:
  // A classic TIFF whose first directory holds tag 34412.
  static bool Sniff(const std::string& path, const std::string& head);
  static std::vector<kxImageDescription> Describe(const std::string& input);
  static std::unique_ptr<kxImageSource> Open(const std::string& input, int64_t imageIndex,
                                             const kxWarningCallback& warn);

  // The one image of `input` as the TIFF image source reads it. Throws
  // std::runtime_error with a one-line reason.
  static kxTiffImageModel DescribeModel(const std::string& input);
};
