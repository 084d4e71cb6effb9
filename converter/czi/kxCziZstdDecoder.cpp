/*
 * Checks and strips what precedes the zstd frame, then leaves decoding to kxBlockDecoder; the
 * returned text is the failure reason.
 */
#include "kxCziZstdDecoder.h"

#include "kxBlockDecoder.h"

namespace
{
// zstd1's header chunk that says whether hi/lo byte packing is on.
constexpr uint8_t kChunkHiLoPacking = 1;
} // namespace

std::string kxCziZstdDecoder::DecodeZstd0(const uint8_t* data, uint64_t size, uint8_t* target,
                                          uint64_t expected, uint32_t, bool& packed)
{
  packed = false;
  std::string failure;
  kxBlockDecoder::DecodeZstd(data, size, target, expected, failure);
  return failure;
}

std::string kxCziZstdDecoder::DecodeZstd1(const uint8_t* data, uint64_t size, uint8_t* target,
                                          uint64_t expected, uint32_t sampleBytes, bool& packed)
{
  packed = false;
  if (size < 1 || data[0] < 1 || data[0] > size)
    return "its zstd1 header is cut short";
  // The first byte counts itself: 3 means a chunk id at 1, its value at 2 and the frame from 3; 1
  // means no chunks, so unpacked.
  const uint64_t headerBytes = data[0];
  for (uint64_t at = 1; at < headerBytes; at += 2)
  {
    // An id without its value byte inside the header is refused too, before the value is read.
    if (data[at] != kChunkHiLoPacking || at + 1 >= headerBytes)
      return "its zstd1 header holds an unknown chunk " + std::to_string(data[at]);
    packed = (data[at + 1] & 1) != 0;
  }
  if (packed && sampleBytes != 2)
    return "its zstd1 header packs bytes of samples that are not 16-bit";
  std::string failure;
  kxBlockDecoder::DecodeZstd(data + headerBytes, size - headerBytes, target, expected, failure);
  return failure;
}
