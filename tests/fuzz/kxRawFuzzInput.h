#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kxImageDescription.h"
#include "kxImageSource.h"

// The fuzz targets of the raw-sample readers: each input is written to a
// file the reader opens by name, described, opened and read whole.

// Replaces the file `path` with the bytes; false when it cannot be written.
bool kxWriteFuzzFile(const std::string& path, const uint8_t* data, size_t size);
// The bytes written to the file `name` of a folder of the process's own
// under TMPDIR, for readers that read files only; "" when they cannot be.
std::string kxWriteFuzzInput(const std::string& name, const uint8_t* data, size_t size);

// Describes `path`, opens its image and reads every plane band by band; the
// errors a damaged file ends with are expected and swallowed. Aborts when a
// description and its source disagree or a size is zero.
void kxReadFuzzFile(const std::string& path,
                    std::vector<kxImageDescription> (*describe)(const std::string&),
                    std::unique_ptr<kxImageSource> (*open)(const std::string&, int64_t,
                                                           const kxWarningCallback&));
