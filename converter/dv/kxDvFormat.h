#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kxImageDescription.h"
#include "kxImageSource.h"

// DeltaVision DV files: the MRC header with the DV id, waves as channels
// named by their wavelength, Z, T and waves in the file's image sequence,
// and planes stored bottom row first (flipped so that the top comes first).
class kxDvFormat
{
public:
  static bool Sniff(const std::string& path, const std::string& head);
  static std::vector<kxImageDescription> Describe(const std::string& input);
  static std::unique_ptr<kxImageSource> Open(const std::string& input, int64_t imageIndex,
                                             const kxWarningCallback& warn);
};
