#pragma once

#include <cstdint>
#include <string>

// Decodes the zstd compressions of CZI subblocks: zstd0 (a plain zstd frame)
// and zstd1 (a small header, then a zstd frame whose 16-bit samples may be
// stored as all low bytes, then all high bytes). Any thread may decode.
class kxCziZstdDecoder
{
public:
  static constexpr int32_t kZstd0 = 5;
  static constexpr int32_t kZstd1 = 6;

  // Decodes `size` bytes of `compression` into exactly `expected` bytes at
  // `target`, samples of `sampleBytes` in the machine's (little-endian)
  // order; 16-bit samples stored hi/lo packed are left so, and `packed`
  // says so: the reader unpacks them where it places them, in one pass.
  // Returns "" on success, else why the data cannot be decoded.
  static std::string Decode(int32_t compression, const uint8_t* data, uint64_t size, uint8_t* target,
                            uint64_t expected, uint32_t sampleBytes, bool& packed);
};
