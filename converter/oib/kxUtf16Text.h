#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// UTF-8 of little-endian UTF-16 text (names in compound files, OIF main
// files); an odd last byte is dropped and unpaired surrogates become U+FFFD.
std::string kxDecodeUtf16Le(const uint8_t* data, size_t bytes);
