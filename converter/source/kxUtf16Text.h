#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// UTF-8 of little-endian UTF-16 text (names in compound files, OIF main
// files, LIF metadata, ND2 strings); an odd last byte is dropped and
// unpaired surrogates become U+FFFD, so that a parser sees valid UTF-8
// whatever the bytes.
std::string kxDecodeUtf16Le(const uint8_t* data, size_t bytes);
