/*
 * Estimates the least room an output can take and compares it with what the file system has free,
 * so that a hopeless conversion fails before it writes. The estimate assumes the best possible
 * compression, so passing the check does not promise that the output will fit.
 */
#include "kxOutputSpace.h"

#include <cstdio>
#include <limits>

#include <sys/statvfs.h>
#include <unistd.h>

#include "kxCompressionAlgorithm.h"
#include "kxNoSpaceException.h"
#include "kxVxfLevelPlan.h"

namespace
{
// The most that a code's format can shrink data to: deflate codes a match
// of 258 bytes in 2 bits at best, an LZ4 sequence adds a byte per 255
// bytes of match.
const uint64_t kDeflateGreatestRatio = 1032;
const uint64_t kLz4GreatestRatio = 255;

// Stops at the largest value instead of wrapping, as a wrapped product could make a huge output
// look small.
uint64_t MultiplySaturated(uint64_t a, uint64_t b)
{
  uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<uint64_t>::max() : product;
}

uint64_t AddSaturated(uint64_t a, uint64_t b)
{
  uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<uint64_t>::max() : sum;
}
} // namespace

uint64_t kxOutputSpace::GetLeastBytes(const kxImageGeometry& geometry, int32_t code)
{
  if (geometry.mSizeX == 0 || geometry.mSizeY == 0 || geometry.mSizeZ == 0 || geometry.mSizeC == 0 ||
      geometry.mSizeT == 0)
    return 0;
  const uint64_t elementSize = kxGetElementSize(geometry.mType);
  uint64_t stored = 0;
  for (const kxVxfLevel& level : kxPlanVxfLevels(geometry))
  {
    stored = AddSaturated(
      stored, MultiplySaturated(MultiplySaturated(level.GetChunkCount(), level.GetChunkElementCount()),
                                elementSize));
  }
  return GetLeastStoredBytes(stored, code);
}

// A lower bound, not a forecast: 1 GiB of raw data gives 1040447 bytes for gzip and 4210752 for
// LZ4. Other codes count as not shrinking at all.
uint64_t kxOutputSpace::GetLeastStoredBytes(uint64_t rawBytes, int32_t code)
{
  const kxCompressionAlgorithm algorithm(code);
  if (kxIsCompressionGzip(algorithm))
    return rawBytes / kDeflateGreatestRatio;
  if (kxIsCompressionLZ4(algorithm))
    return rawBytes / kLz4GreatestRatio;
  return rawBytes;
}

uint64_t kxOutputSpace::GetFreeBytes(int folder)
{
  struct statvfs status
  {
  };
  // Free space that cannot be read counts as unlimited, so Check lets the conversion go on.
  if (fstatvfs(folder, &status) != 0)
    return std::numeric_limits<uint64_t>::max();
  // Root may also use the blocks the file system reserves, which f_bavail leaves out.
  const uint64_t blocks = geteuid() == 0 ? status.f_bfree : status.f_bavail;
  return MultiplySaturated(blocks, status.f_frsize);
}

void kxOutputSpace::Check(uint64_t needed, uint64_t free, const std::string& folder)
{
  if (needed <= free)
    return;
  // The need is rounded up and the free space down, so 1025 against 1024 bytes reads 1.1 KiB
  // against 1.0 KiB, not two equal sizes.
  throw kxNoSpaceException("kxOutputSpace::Check: not enough free space in " + folder +
                           ": the output needs at least " + FormatBytes(needed, true) + ", " +
                           FormatBytes(free, false) + (free == 1 ? " is" : " are") + " free");
}

std::string kxOutputSpace::FormatBytes(uint64_t bytes, bool roundUp)
{
  if (bytes < 1024)
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  int unit = 0;
  // Tenths of the unit, so that 1023.95 KiB rounded up reads 1.0 MiB.
  unsigned __int128 scale = 1024;
  while (unit < 5 && bytes >= scale * 1024)
  {
    scale *= 1024;
    ++unit;
  }
  // Ten times a large 64-bit count would overflow 64 bits, hence the wider type.
  unsigned __int128 tenths = static_cast<unsigned __int128>(bytes) * 10 / scale;
  if (roundUp && static_cast<unsigned __int128>(bytes) * 10 % scale != 0)
    ++tenths;
  // Only rounding up gets here, as the loop left less than 1024 units: 1048575 bytes give 10239
  // tenths, rounded to 10240, which become 10 tenths of the next unit.
  if (tenths >= 10240 && unit < 5)
  {
    tenths /= 1024;
    ++unit;
  }
  const uint64_t whole = static_cast<uint64_t>(tenths / 10);
  const uint64_t tenth = static_cast<uint64_t>(tenths % 10);
  return std::to_string(whole) + "." + std::to_string(tenth) + " " + units[unit];
}
