/*
 * Answers what a subblock's compression number means from one table, which Find searches row by
 * row. Describe, GetRefusal and GetDecoder each look the number up through it, so a changed row
 * changes their answers together. A null decoder fits uncompressed pixels and refused numbers
 * alike; only GetRefusal tells them apart.
 */
#include "kxCziCompression.h"

#include "kxCziZstdDecoder.h"

namespace
{
struct cCompression
{
  int32_t mId;
  const char* mName;
  // False: an image with such subblocks is refused.
  bool mRead;
  // Null for pixels read as stored, and for a refused compression.
  kxCziCompression::cDecoder mDecoder;
};

// The numbers may have gaps: 3 has no row, so GetRefusal(3, "image B2") gives "image B2 is
// compressed by unknown method 3, which is not read".
const cCompression kCompressions[] = {
  {kxCziCompression::kUncompressed, "uncompressed", true, nullptr},
  {1, "JPEG", false, nullptr},
  {2, "LZW", false, nullptr},
  {4, "JPEG-XR", false, nullptr},
  {kxCziCompression::kZstd0, "zstd0", true, kxCziZstdDecoder::DecodeZstd0},
  {kxCziCompression::kZstd1, "zstd1", true, kxCziZstdDecoder::DecodeZstd1},
};

const cCompression* Find(int32_t id)
{
  for (const cCompression& compression : kCompressions)
    if (compression.mId == id)
      return &compression;
  return nullptr;
}
} // namespace

std::string kxCziCompression::Describe(int32_t id)
{
  const cCompression* compression = Find(id);
  if (!compression)
    return "compressed by unknown method " + std::to_string(id);
  return compression->mName + std::string(id == kUncompressed ? "" : " compressed");
}

std::string kxCziCompression::GetRefusal(int32_t id, const std::string& subject)
{
  const cCompression* compression = Find(id);
  if (compression && compression->mRead)
    return "";
  return subject + " is " + Describe(id) + ", which is not read";
}

kxCziCompression::cDecoder kxCziCompression::GetDecoder(int32_t id)
{
  const cCompression* compression = Find(id);
  return compression ? compression->mDecoder : nullptr;
}
