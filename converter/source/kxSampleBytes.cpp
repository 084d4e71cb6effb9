/*
 * Converts stored samples by plain bit and byte operations, with no state kept between calls.
 */
#include "kxSampleBytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
template <typename T>
void ReverseEach(uint8_t* data, uint64_t count)
{
  for (uint64_t i = 0; i < count; ++i, data += sizeof(T))
  {
    T value;
    // Copied through memcpy because samples may lie at unaligned addresses.
    std::memcpy(&value, data, sizeof(T));
    if constexpr (sizeof(T) == 2)
      value = __builtin_bswap16(value);
    else if constexpr (sizeof(T) == 4)
      value = __builtin_bswap32(value);
    else
      value = __builtin_bswap64(value);
    std::memcpy(data, &value, sizeof(T));
  }
}
} // namespace

float kxHalfToFloat(uint16_t half)
{
  const uint32_t sign = (half >> 15) & 1;
  const uint32_t exponent = (half >> 10) & 0x1f;
  const uint32_t mantissa = half & 0x3ff;
  float value;
  // Subnormals have no implicit leading bit, so 0x0001 is 2^-24. Normal numbers add it as 0x400:
  // 0x3C00 has exponent 15 and gives 1024 * 2^(15 - 25) = 1.
  if (exponent == 0)
    value = std::ldexp(static_cast<float>(mantissa), -24);
  else if (exponent == 31)
    value = mantissa ? NAN : INFINITY;
  else
    value = std::ldexp(static_cast<float>(mantissa | 0x400), static_cast<int>(exponent) - 25);
  // Negating also keeps the sign of a zero.
  return sign ? -value : value;
}

void kxReverseSampleBytes(uint8_t* data, uint64_t bytes, uint32_t sampleBytes)
{
  // Single bytes have no order to reverse, and a size of 0 would divide by zero below.
  if (sampleBytes < 2)
    return;
  const uint64_t count = bytes / sampleBytes;
  if (sampleBytes == 2)
    ReverseEach<uint16_t>(data, count);
  else if (sampleBytes == 4)
    ReverseEach<uint32_t>(data, count);
  else if (sampleBytes == 8)
    ReverseEach<uint64_t>(data, count);
  else
    for (uint64_t i = 0; i < count; ++i, data += sampleBytes)
      std::reverse(data, data + sampleBytes);
}
