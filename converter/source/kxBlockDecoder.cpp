#include "kxBlockDecoder.h"

#include <libdeflate.h>

#include <cstdint>
#include <cstring>
#include <memory>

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

constexpr unsigned kClear = 256;
constexpr unsigned kEnd = 257;
constexpr unsigned kFirstFree = 258;
constexpr unsigned kMaxCodes = 4096;
constexpr unsigned kMaxWidth = 12;

// A code's string is the previous code's string and the first byte of the
// one after it, which the output holds back to back: each code is kept as
// where its string last appeared and its length. The single bytes point
// into a row of all 256 values, padded for eight-byte copies.
struct cLzwString
{
  const uint8_t* mFrom;
  uint32_t mLength;
};

struct cLzwTable
{
  cLzwTable()
  {
    for (unsigned value = 0; value < 256; ++value)
    {
      mBytes[value] = static_cast<uint8_t>(value);
      mStrings[value] = {mBytes + value, 1};
    }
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
} // namespace

bool kxBlockDecoder::DecodeZlib(const uint8_t* data, std::size_t size, uint8_t* target,
                                std::size_t targetSize)
{
  libdeflate_decompressor* decompressor = GetDecompressor();
  // Without a size out-parameter the stream must fill the target exactly.
  return decompressor && libdeflate_zlib_decompress(decompressor, data, size, target, targetSize,
                                                    nullptr) == LIBDEFLATE_SUCCESS;
}

bool kxBlockDecoder::DecodeTiffLzw(const uint8_t* data, std::size_t size, uint8_t* target,
                                   std::size_t targetSize)
{
  cLzwTable& table = GetLzwTable();
  cLzwString* const strings = table.mStrings;
  unsigned width = 9;
  unsigned next = kFirstFree;
  // Writers start with a clear code; libtiff reads a stream without one as
  // if code 0 came before it, which the table here cannot stand for. The
  // old code's clear code, least significant bit first, fails here too.
  if (targetSize == 0)
    return true;
  if (size < 2 || data[0] != kClear >> 1 || (data[1] >> 7) != (kClear & 1))
    return false;
  std::size_t in = 2;
  uint64_t bitBuffer = data[1] & 0x7f;
  unsigned bits = 7;
  // The previous code's string in the output; no previous code while 0.
  const uint8_t* previousFrom = nullptr;
  uint32_t previousLength = 0;
  uint8_t* out = target;
  uint8_t* const end = target + targetSize;
  while (out < end)
  {
    if (bits < width)
    {
      // Whole bytes up to 56 bits at once where eight can be read, else one.
      if (size - in >= 8)
      {
        uint64_t word;
        std::memcpy(&word, data + in, 8);
        word = __builtin_bswap64(word);
        const unsigned take = (63 - bits) / 8;
        bitBuffer = (bitBuffer << (8 * take)) | (word >> (64 - 8 * take));
        in += take;
        bits += 8 * take;
      }
      else
        while (bits < width)
        {
          if (in >= size)
            return false;
          bitBuffer = (bitBuffer << 8) | data[in++];
          bits += 8;
        }
    }
    bits -= width;
    const unsigned code = static_cast<unsigned>(bitBuffer >> bits) & ((1u << width) - 1);
    if (code == kClear)
    {
      width = 9;
      next = kFirstFree;
      previousLength = 0;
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
    const cLzwString string = strings[code];
    if (string.mLength > static_cast<std::size_t>(end - out))
      return false;
    // Strings are short: eight bytes at a time where the copy may run past
    // the string into bytes written next. Only the newest code's string
    // overlaps what it writes, by its length less one: byte by byte where
    // that is under eight. Single bytes come from the table's own row.
    if (reinterpret_cast<uintptr_t>(out) - reinterpret_cast<uintptr_t>(string.mFrom) >= 8 &&
        static_cast<std::size_t>(end - out) >= string.mLength + 8)
    {
      std::size_t k = 0;
      do
      {
        std::memcpy(out + k, string.mFrom + k, 8);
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
