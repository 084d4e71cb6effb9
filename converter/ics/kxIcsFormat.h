#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kxImageDescription.h"
#include "kxImageSource.h"

// ICS images: the text header in NAME.ics, the samples raw or gzip-compressed
// in NAME.ids, or (ICS 2) after the header's "end" line in the .ics itself.
// A NAME.ids given alone is described and opened as the image of its header.
class kxIcsFormat
{
public:
  static bool Sniff(const std::string& path, const std::string& head);
  static std::vector<kxImageDescription> Describe(const std::string& input);
  static std::unique_ptr<kxImageSource> Open(const std::string& input, int64_t imageIndex,
                                             const kxWarningCallback& warn);
};
