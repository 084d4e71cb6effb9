#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kxImageSource.h"

// Plane (t, c, z) of `source`, read in bands of `rowsPerRead` rows.
std::vector<uint8_t> kxReadTestPlane(kxImageSource& source, uint64_t t, uint64_t c, uint64_t z,
                                     uint64_t rowsPerRead = 7);
// Writes `bytes` to `path`, replacing it.
void kxWriteTestFile(const std::string& path, const std::string& bytes);
