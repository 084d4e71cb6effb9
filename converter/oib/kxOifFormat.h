#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kxImageDescription.h"
#include "kxImageSource.h"
#include "kxTiffImageModel.h"

// Olympus OIF: a UTF-16 INI main file NAME.oif and the folder NAME.oif.files
// beside it with one TIFF per plane, which are the image's files too.
class kxOifFormat
{
public:
  // UTF-16 text that begins with the main file's first section.
  static bool Sniff(const std::string& path, const std::string& head);
  static std::vector<kxImageDescription> Describe(const std::string& input);
  static std::unique_ptr<kxImageSource> Open(const std::string& input, int64_t imageIndex,
                                             const kxWarningCallback& warn);
  // The one image of `input`. Throws std::runtime_error with a one-line reason.
  static kxTiffImageModel DescribeModel(const std::string& input);
};
