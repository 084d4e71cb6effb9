#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kxImageSource.h"

// The TIFF family's entries of the format table: a TIFF is recognised by its
// first four bytes, and the three kinds (plain, ImageJ, OME) by its first
// page's description.
class kxTiffFormat
{
public:
  static bool Sniff(const std::string& path, const std::string& head);
  // The OME-TIFF's extensions, lower case without the leading dot: the format
  // table lists them, and a file so named is taken for an OME-TIFF even when
  // its first page's description is cut away.
  static const std::vector<std::string>& GetOmeExtensions();
  static std::unique_ptr<kxImageSource> Open(const std::string& input, int64_t imageIndex,
                                             const kxWarningCallback& warn);
};
