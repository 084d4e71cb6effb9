#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kxImageDescription.h"
#include "kxImageSource.h"

// The ND2 entry of the format table: version 3 files, recognised by the
// magic of their first chunk; one image per XY position of the experiment.
class kxNd2Format
{
public:
  static bool Sniff(const std::string& path, const std::string& head);
  static std::vector<kxImageDescription> Describe(const std::string& input);
  static std::unique_ptr<kxImageSource> Open(const std::string& input, int64_t imageIndex,
                                             const kxWarningCallback& warn);
};
