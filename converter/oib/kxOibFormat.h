#pragma once

#include <string>

#include "kxTiffImageModel.h"
#include "kxTiffModelFormat.h"

// Olympus OIB: an OIF main file and its plane TIFFs as streams of a compound
// file, with OibInfo.txt naming each stream's file. The planes are read
// from the compound file in place through the TIFF image source.
class kxOibFormat : public kxTiffModelFormat<kxOibFormat>
{
public:
  // A compound file with an OibInfo.txt stream.
  static bool Sniff(const std::string& path, const std::string& head);
  // The one image of `input`. Throws std::runtime_error with a one-line reason.
  static kxTiffImageModel DescribeModel(const std::string& input);
};
