#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kxImageDescription.h"
#include "kxImageSource.h"

// The Leica LIF entry of the format table: every image element that holds
// pixels is an image, in the order of the file's tree; folders are not.
class kxLifFormat
{
public:
  static bool Sniff(const std::string& path, const std::string& head);
  static std::vector<kxImageDescription> Describe(const std::string& input);
  static std::unique_ptr<kxImageSource> Open(const std::string& input, int64_t imageIndex,
                                             const kxWarningCallback& warn);
};
