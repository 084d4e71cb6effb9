#pragma once

#include <cstdint>
#include <string>

// Decodes the zstd compressions of CZI subblocks (kxCziCompression's
// decoders): zstd0 (a plain zstd frame) and zstd1 (a small header, then a
// zstd frame whose 16-bit samples may be stored as all low bytes, then all
// high bytes). Any thread may decode.
class kxCziZstdDecoder
{
public:
  // Both as kxCziCompression::cDecoder says: 16-bit samples stored hi/lo
  // packed are left so, and `packed` says so: the reader unpacks them where
  // it places them, in one pass.
  static std::string DecodeZstd0(const uint8_t* data, uint64_t size, uint8_t* target, uint64_t expected,
                                 uint32_t sampleBytes, bool& packed);
  static std::string DecodeZstd1(const uint8_t* data, uint64_t size, uint8_t* target, uint64_t expected,
                                 uint32_t sampleBytes, bool& packed);
};
