#pragma once

#include <string>

#include "kxTiffImageModel.h"
#include "kxTiffModelFormat.h"

// Olympus OIF: a UTF-16 INI main file NAME.oif and the folder NAME.oif.files
// beside it with one TIFF per plane, which are the image's files too.
class kxOifFormat : public kxTiffModelFormat<kxOifFormat>
{
public:
  // UTF-16 text that begins with the main file's first section.
  static bool Sniff(const std::string& path, const std::string& head);
  // The one image of `input`. Throws std::runtime_error with a one-line reason.
  static kxTiffImageModel DescribeModel(const std::string& input);
};
