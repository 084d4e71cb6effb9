#pragma once

#include <cstdint>
#include <string>

// The compressions of CZI subblocks by the number the directory gives them:
// each one's name, and its decoder or the refusal of the images that use it.
// The one table is in the source; a number it does not list is refused as
// "compression N".
class kxCziCompression
{
public:
  // Pixels as stored, read in place without a decoder.
  static constexpr int32_t kUncompressed = 0;
  // A plain zstd frame.
  static constexpr int32_t kZstd0 = 5;
  // A small header, then a zstd frame whose 16-bit samples may be stored as
  // all low bytes, then all high bytes.
  static constexpr int32_t kZstd1 = 6;

  // Decodes `size` bytes at `data` into exactly `expected` bytes at
  // `target`, samples of `sampleBytes` in the machine's (little-endian)
  // order; 16-bit samples stored hi/lo packed are left so, and `packed`
  // says so. Returns "" on success, else why the data cannot be decoded.
  using cDecoder = std::string (*)(const uint8_t* data, uint64_t size, uint8_t* target, uint64_t expected,
                                   uint32_t sampleBytes, bool& packed);

  // How subblocks of compression `id` are stored, as a sentence says it:
  // "uncompressed", "JPEG-XR compressed"; "compressed by unknown method N"
  // for a number the table does not list.
  static std::string Describe(int32_t id);
  // Why an image with subblocks of compression `id` is not read, as a
  // sentence about `subject` ("image B2"); "" when it is read.
  static std::string GetRefusal(int32_t id, const std::string& subject);
  // The decoder of compression `id`; null for kUncompressed and for a
  // compression that is refused.
  static cDecoder GetDecoder(int32_t id);
};
