#pragma once

#include <cstdint>

// Samples as files store them, made the machine's: the readers of raw planes
// and of TIFF strips share these.

// The float of an IEEE half-precision number (subnormals, infinities and NaN
// included).
float kxHalfToFloat(uint16_t half);

// Reverses the bytes of each `sampleBytes`-byte sample in the `bytes` bytes
// at `data`; a last partial sample stays as it is.
void kxReverseSampleBytes(uint8_t* data, uint64_t bytes, uint32_t sampleBytes);
