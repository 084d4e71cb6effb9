#include "kxBlockDecoder.h"

#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <vector>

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
  // The old code starts with a clear code written least significant bit first.
  if (size >= 2 && data[0] == 0 && (data[1] & 1))
    return false;
  if (targetSize > UINT32_MAX)
    return false;
  // A code's string is the previous code's string and the first byte of the
  // one after it, which the output holds back to back: each code is kept as
  // where its string last appeared in the output and its length.
  struct cString
  {
    uint32_t mOffset;
    uint32_t mLength;
  };
  std::vector<cString> strings(kMaxCodes);
  uint64_t bitBuffer = 0;
  unsigned bits = 0;
  std::size_t in = 0;
  unsigned width = 9;
  unsigned next = kFirstFree;
  bool first = true;
  bool hasPrevious = false;
  cString previous{0, 0};
  std::size_t out = 0;
  while (out < targetSize)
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
    // Writers start with a clear code; libtiff reads a stream without one as
    // if code 0 came before it, which the table here cannot stand for.
    if (first && code != kClear)
      return false;
    first = false;
    if (code == kClear)
    {
      width = 9;
      next = kFirstFree;
      hasPrevious = false;
      continue;
    }
    if (code == kEnd)
      return false;
    if (hasPrevious)
    {
      // A code one past the table is the previous string and its own first byte.
      if (code > next || next >= kMaxCodes)
        return false;
      strings[next] = {previous.mOffset, previous.mLength + 1};
      ++next;
      if (next >= (1u << width) - 1 && width < kMaxWidth)
        ++width;
    }
    else if (code > 255)
      return false;
    hasPrevious = true;
    if (code < 256)
    {
      previous = {static_cast<uint32_t>(out), 1};
      target[out++] = static_cast<uint8_t>(code);
      continue;
    }
    const std::size_t length = strings[code].mLength;
    const std::size_t from = strings[code].mOffset;
    if (length > targetSize - out)
      return false;
    previous = {static_cast<uint32_t>(out), static_cast<uint32_t>(length)};
    // Strings are short: eight bytes at a time where the copy may run past
    // the string into bytes written next; the newest code's string overlaps
    // what it writes, byte by byte.
    if (out - from >= 8 && targetSize - out >= length + 8)
      for (std::size_t k = 0; k < length; k += 8)
        std::memcpy(target + out + k, target + from + k, 8);
    else
      for (std::size_t k = 0; k < length; ++k)
        target[out + k] = target[from + k];
    out += length;
  }
  return true;
}
