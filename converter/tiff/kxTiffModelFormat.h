#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kxImageDescription.h"
#include "kxImageSource.h"
#include "kxTiffImageModel.h"
#include "kxTiffImageSource.h"

// The format table's describe and open of a format whose files hold one
// image that the TIFF image source reads (LSM, OIB, OIF). `Format` supplies
// static kxTiffImageModel DescribeModel(const std::string& input), which
// throws std::runtime_error with a one-line reason.
template <typename Format>
class kxTiffModelFormat
{
public:
  static std::vector<kxImageDescription> Describe(const std::string& input)
  {
    return {Format::DescribeModel(input)};
  }

  static std::unique_ptr<kxImageSource> Open(const std::string& input, int64_t imageIndex,
                                             const kxWarningCallback& warn)
  {
    if (imageIndex != 0)
      throw std::runtime_error(input + " has no image " + std::to_string(imageIndex));
    kxTiffImageModel image = Format::DescribeModel(input);
    if (warn)
      for (const std::string& warning : image.mWarnings)
        warn(warning);
    return std::make_unique<kxTiffImageSource>(std::move(image));
  }
};
