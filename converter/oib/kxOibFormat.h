#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kxImageDescription.h"
#include "kxImageSource.h"
#include "kxTiffImageModel.h"

// Olympus OIB: an OIF main file and its plane TIFFs as streams of a compound
// file, with OibInfo.txt naming each stream's file. The planes are read
// from the compound file in place through the TIFF image source.
class kxOibFormat
{
public:
  // A compound file with an OibInfo.txt stream.
  static bool Sniff(const std::string& path, const std::string& head);
  static std::vector<kxImageDescription> Describe(const std::string& input);
  static std::unique_ptr<kxImageSource> Open(const std::string& input, int64_t imageIndex,
                                             const kxWarningCallback& warn);
  // The one image of `input`. Throws std::runtime_error with a one-line reason.
  static kxTiffImageModel DescribeModel(const std::string& input);
};
