#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kxImageDescription.h"
#include "kxImageSource.h"

// The Zeiss CZI entry of the format table: a file is recognised by its
// first segment's id, described from its directory and metadata alone, and
// read one image (scene, view, illumination, rotation, B index) at a time.
class kxCziFormat
{
public:
  static bool Sniff(const std::string& path, const std::string& head);
  // Every readable image; an image that cannot be read (its compression or
  // pixel type) leaves a gap in the indices and is named in the others'
  // warnings, or in the error when no image is readable.
  static std::vector<kxImageDescription> Describe(const std::string& input);
  static std::unique_ptr<kxImageSource> Open(const std::string& input, int64_t imageIndex,
                                             const kxWarningCallback& warn);
};
