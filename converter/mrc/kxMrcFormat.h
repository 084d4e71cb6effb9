#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kxImageDescription.h"
#include "kxImageSource.h"

// MRC (2014) volumes of electron microscopy: one image whose x, y and z are
// the cell's axes whatever order the columns, rows and sections are stored
// in; rows keep the stored order.
class kxMrcFormat
{
public:
  static bool Sniff(const std::string& path, const std::string& head);
  static std::vector<kxImageDescription> Describe(const std::string& input);
  static std::unique_ptr<kxImageSource> Open(const std::string& input, int64_t imageIndex,
                                             const kxWarningCallback& warn);
};
