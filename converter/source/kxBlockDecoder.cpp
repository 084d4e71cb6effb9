#include "kxBlockDecoder.h"

#include <libdeflate.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace
{
struct cDecompressorFree
{
  void operator()(libdeflate_decompressor* decompressor) const
  {
    libdeflate_free_decompressor(decompressor);
  }
};

libdeflate_decompressor* GetDecompressor()
{
  // One per thread, made on its first block.
  thread_local std::unique_ptr<libdeflate_decompressor, cDecompressorFree> decompressor(
    libdeflate_alloc_decompressor());
  return decompressor.get();
}

struct cZstdContextFree
{
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

ZSTD_DCtx* GetZstdContext()
{
  // One per thread, made on its first frame.
  thread_local std::unique_ptr<ZSTD_DCtx, cZstdContextFree> context(ZSTD_createDCtx());
  if (!context)
    throw std::bad_alloc();
  return context.get();
}

constexpr unsigned kClear = 256;
constexpr unsigned kEnd = 257;
constexpr unsigned kFirstFree = 258;
constexpr unsigned kMaxCodes = 4096;
constexpr unsigned kMaxWidth = 12;

// A code's string is the previous code's string and the first byte of the
// one after it, which the output holds back to back: each code is kept as
// where its string last appeared and its length. The single bytes point
// into a row of all 256 values, padded for eight-byte copies; the clear and
// end codes have a length no string has.
struct cLzwString
{
  const uint8_t* mFrom;
  uint32_t mLength;
};

constexpr uint32_t kNoString = UINT32_MAX;

struct cLzwTable
{
  cLzwTable()
  {
    for (unsigned value = 0; value < 256; ++value)
    {
      mBytes[value] = static_cast<uint8_t>(value);
      mStrings[value] = {mBytes + value, 1};
    }
    mStrings[kClear] = {mBytes, kNoString};
    mStrings[kEnd] = {mBytes, kNoString};
  }

  uint8_t mBytes[256 + 8] = {};
  cLzwString mStrings[kMaxCodes];
};

// One per thread, kept between blocks: codes from 258 are set before use.
cLzwTable& GetLzwTable()
{
  thread_local cLzwTable table;
  return table;
}

// The code at bit `position`, most significant bit first, read from the
// eight bytes at its byte; `shift` is 64 less the code's width.
uint64_t ReadCodeAt(const uint8_t* data, uint64_t position, unsigned shift)
{
  uint64_t word;
  std::memcpy(&word, data + (position >> 3), 8);
  return (__builtin_bswap64(word) << (position & 7)) >> shift;
}

// Eight bytes through a register: a string may end fewer than eight bytes
// before where it is copied to, and a load then store is defined where an
// overlapping memcpy is not; it compiles to the same two instructions.
void CopyEight(uint8_t* to, const uint8_t* from)
{
  uint64_t bytes;
  std::memcpy(&bytes, from, 8);
  std::memcpy(to, &bytes, 8);
}
} // namespace

bool kxBlockDecoder::DecodeZlib(const uint8_t* data, std::size_t size, uint8_t* target,
                                std::size_t targetSize)
{
  libdeflate_decompressor* decompressor = GetDecompressor();
  // Without a size out-parameter the stream must fill the target exactly.
  return decompressor && libdeflate_zlib_decompress(decompressor, data, size, target, targetSize,
                                                    nullptr) == LIBDEFLATE_SUCCESS;
}

bool kxBlockDecoder::DecodeZstd(const uint8_t* data, std::size_t size, uint8_t* target,
                                std::size_t targetSize, std::string& failure)
{
  const std::size_t result = ZSTD_decompressDCtx(GetZstdContext(), target, targetSize, data, size);
  if (ZSTD_isError(result))
    failure = std::string("its zstd data cannot be decoded (") + ZSTD_getErrorName(result) + ")";
  else if (result != targetSize)
    failure = "its zstd data decodes to " + std::to_string(result) + " bytes instead of " +
              std::to_string(targetSize);
  else
    return true;
  return false;
}

bool kxBlockDecoder::DecodeTiffLzw(const uint8_t* data, std::size_t size, uint8_t* target,
                                   std::size_t targetSize)
{
  // Writers start with a clear code; libtiff reads a stream without one as
  // if code 0 came before it, which the table here cannot stand for. The
  // old code's clear code, least significant bit first, fails here too.
  if (targetSize == 0)
    return true;
  if (size < 2 || data[0] != kClear >> 1 || (data[1] >> 7) != (kClear & 1))
    return false;
  cLzwString* const strings = GetLzwTable().mStrings;
  // Codes are read at a bit position, from the eight bytes at its byte
  // while eight remain.
  const uint64_t totalBits = 8 * static_cast<uint64_t>(size);
  const uint64_t fastBits = size >= 8 ? 8 * static_cast<uint64_t>(size - 8) : 0;
  uint64_t position = 9;
  unsigned width = 9;
  unsigned next = kFirstFree;
  // The previous code's string in the output; no previous code while 0.
  const uint8_t* previousFrom = nullptr;
  uint32_t previousLength = 0;
  // Below `fastNext` a code adds to the table without widening the codes.
  unsigned fastNext = 0;
  uint8_t* out = target;
  uint8_t* const end = target + targetSize;
  while (out < end)
  {
    // The common code, with nothing to check but itself: a string already
    // in the table, other than the clear and end codes, with room for it.
    // Every string but the newest lies before the output, so eight bytes
    // at a time copy it even where they run on past it. Each code reads
    // one width of input and adds one string: `limit` is where either the
    // input's last eight bytes, the next width or the output's end could be
    // reached, strings of at most eight bytes assumed; longer ones draw it in.
    if (next < fastNext && position < fastBits && end - out >= 16)
    {
      cLzwString* entry = strings + next;
      const std::size_t byBits = (fastBits - position) / width;
      const std::size_t byOutput = static_cast<std::size_t>(end - out - 8) / 8;
      cLzwString* limit = entry + std::min<std::size_t>({fastNext - next, byBits, byOutput});
      const unsigned shift = 64 - width;
      while (entry < limit)
      {
        const cLzwString* string = strings + ReadCodeAt(data, position, shift);
        if (string >= entry)
          break;
        const uint8_t* const from = string->mFrom;
        const uint32_t length = string->mLength;
        if (length > 8)
        {
          if (length == kNoString || static_cast<std::size_t>(end - out) < length + 8)
            break;
          for (uint32_t k = 8; k < length; k += 8)
            CopyEight(out + k, from + k);
          // What is left of the output for strings of eight bytes.
          const std::size_t left = static_cast<std::size_t>(end - out - length - 8) / 8;
          if (left < static_cast<std::size_t>(limit - entry - 1))
            limit = entry + 1 + left;
        }
        CopyEight(out, from);
        position += width;
        *entry++ = {previousFrom, previousLength + 1};
        previousFrom = out;
        previousLength = length;
        out += length;
      }
      next = static_cast<unsigned>(entry - strings);
    }
    if (out >= end)
      break;
    // Any other code, checked in full: clear and end codes, the newest
    // string, a wider code next, the last bytes of the input or output.
    unsigned code = 0;
    if (position + width > totalBits)
      return false;
    if (position < fastBits)
      code = static_cast<unsigned>(ReadCodeAt(data, position, 64 - width));
    else
      for (unsigned k = 0; k < width; ++k)
        code = (code << 1) | ((data[(position + k) >> 3] >> (7 - ((position + k) & 7))) & 1);
    position += width;
    if (code == kClear)
    {
      width = 9;
      next = kFirstFree;
      previousLength = 0;
      fastNext = 0;
      continue;
    }
    if (previousLength != 0)
    {
      // A code one past the table is the previous string and its own first byte.
      if (code > next || next >= kMaxCodes || code == kEnd)
        return false;
      strings[next] = {previousFrom, previousLength + 1};
      ++next;
      if (next >= (1u << width) - 1 && width < kMaxWidth)
        ++width;
    }
    else if (code > 255)
      return false;
    fastNext = (1u << width) - 2;
    const cLzwString string = strings[code];
    if (string.mLength > static_cast<std::size_t>(end - out))
      return false;
    // Only the newest string overlaps what it writes, by its length less
    // one: byte by byte there and near the end.
    if (reinterpret_cast<uintptr_t>(out) - reinterpret_cast<uintptr_t>(string.mFrom) >= 8 &&
        static_cast<std::size_t>(end - out) >= string.mLength + 8)
    {
      std::size_t k = 0;
      do
      {
        CopyEight(out + k, string.mFrom + k);
        k += 8;
      } while (k < string.mLength);
    }
    else
      for (std::size_t k = 0; k < string.mLength; ++k)
        out[k] = string.mFrom[k];
    previousFrom = out;
    previousLength = string.mLength;
    out += string.mLength;
  }
  return true;
}
