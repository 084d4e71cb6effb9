#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Decoders of compressed blocks (TIFF strips and tiles, the blocks of other
// formats) that any thread may run: each call keeps its own state, so the
// writer's workers decode blocks side by side. Each fills its target
// exactly or fails; it never guesses at damaged data.
class kxBlockDecoder
{
public:
  // A zlib stream (deflate with its header and checksum) that decodes to
  // exactly `targetSize` bytes.
  static bool DecodeZlib(const uint8_t* data, std::size_t size, uint8_t* target, std::size_t targetSize);

  // A zstd frame that decodes to exactly `targetSize` bytes; else false,
  // and `failure` says why in zstd's words or with the size it came to.
  static bool DecodeZstd(const uint8_t* data, std::size_t size, uint8_t* target, std::size_t targetSize,
                         std::string& failure);

  // TIFF's LZW: codes of 9 to 12 bits, most significant bit first, widened
  // one code early, from a clear code on; true once `targetSize` bytes are
  // decoded, which must end on a whole code string. The old LZW of early TIFF writers (least
  // significant bit first) is not read here.
  static bool DecodeTiffLzw(const uint8_t* data, std::size_t size, uint8_t* target,
                            std::size_t targetSize);
};
