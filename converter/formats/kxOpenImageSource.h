#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kxImageSource.h"

// Opens image `imageIndex` (the descriptor answer's imageIndex) of `input`
// in the format its content names (its extension when the content names
// none), or, when `layoutText` is not empty, the numbered file series that the
// FileSeriesLayout text describes (imageIndex must then be 0). Throws
// std::runtime_error with the one-line reason the conversion reports
// ("layout file is not valid", ...).
std::unique_ptr<kxImageSource> kxOpenImageSource(const std::string& input, int64_t imageIndex,
                                                 const std::string& layoutText,
                                                 const kxWarningCallback& warn);
