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

// Writers start with a clear code; libtiff reads a stream without one as
// if code 0 came before it, which the table here cannot stand for. The
// old code's clear code, least significant bit first, fails here too.
bool StartsWithClear(const uint8_t* data, std::size_t size)
{
  return size >= 2 && data[0] == kClear >> 1 && (data[1] >> 7) == (kClear & 1);
}

// Where a decode stands between two codes.
struct cLzwState
{
  cLzwState(const uint8_t* data, std::size_t size, uint8_t* target, std::size_t targetSize)
    : mData(data), mTotalBits(8 * static_cast<uint64_t>(size)),
      mFastBits(size >= 8 ? 8 * static_cast<uint64_t>(size - 8) : 0), mOut(target),
      mEnd(target + targetSize), mStrings(GetLzwTable().mStrings)
  {
  }

  const uint8_t* const mData;
  // Codes are read at a bit position, from the eight bytes at its byte
  // while eight remain, that is below mFastBits.
  const uint64_t mTotalBits;
  const uint64_t mFastBits;
  uint64_t mPosition = 9;
  unsigned mWidth = 9;
  unsigned mNext = kFirstFree;
  // Below mFastNext a code adds to the table without widening the codes.
  unsigned mFastNext = 0;
  // The previous code's string in the output; no previous code while its
  // length is 0.
  const uint8_t* mPreviousFrom = nullptr;
  uint32_t mPreviousLength = 0;
  uint8_t* mOut;
  uint8_t* const mEnd;
  cLzwString* const mStrings;
};

// The short road: codes with nothing to check but themselves, run until one
// needs more. Its invariant: every string in the table but the newest lies
// wholly before the output, so eight bytes at a time copy a string even
// where they run on past its end, and no copy's source overlaps its target
// within eight bytes. A code takes it while it stands for a string already
// in the table, other than the clear and end codes, and adds a string
// below mFastNext. Each code reads one width of input and adds one string:
// `limit` is where either the input's last eight bytes, the next width or
// the output's end could be reached, strings of at most eight bytes
// assumed; longer ones draw it in.
void DecodeShortRoad(cLzwState& state)
{
  if (state.mNext >= state.mFastNext || state.mPosition >= state.mFastBits ||
      state.mEnd - state.mOut < 16)
    return;
  const uint8_t* const data = state.mData;
  cLzwString* const strings = state.mStrings;
  uint8_t* const end = state.mEnd;
  const unsigned width = state.mWidth;
  const unsigned shift = 64 - width;
  uint64_t position = state.mPosition;
  const uint8_t* previousFrom = state.mPreviousFrom;
  uint32_t previousLength = state.mPreviousLength;
  uint8_t* out = state.mOut;
  cLzwString* entry = strings + state.mNext;
  const std::size_t byBits = (state.mFastBits - position) / width;
  const std::size_t byOutput = static_cast<std::size_t>(end - out - 8) / 8;
  cLzwString* limit = entry + std::min<std::size_t>({state.mFastNext - state.mNext, byBits, byOutput});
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
  state.mPosition = position;
  state.mPreviousFrom = previousFrom;
  state.mPreviousLength = previousLength;
  state.mOut = out;
  state.mNext = static_cast<unsigned>(entry - strings);
}

// The code at the state's position, bit by bit in the input's last eight
// bytes; false where the input ends first.
bool ReadCheckedCode(const cLzwState& state, unsigned& code)
{
  const uint64_t position = state.mPosition;
  const unsigned width = state.mWidth;
  if (position + width > state.mTotalBits)
    return false;
  if (position < state.mFastBits)
  {
    code = static_cast<unsigned>(ReadCodeAt(state.mData, position, 64 - width));
    return true;
  }
  code = 0;
  for (unsigned k = 0; k < width; ++k)
    code = (code << 1) | ((state.mData[(position + k) >> 3] >> (7 - ((position + k) & 7))) & 1);
  return true;
}

// Adds the string of the code before `code` to the table, widening the
// codes one code early; false where `code` cannot follow it.
bool AddString(cLzwState& state, unsigned code)
{
  if (state.mPreviousLength == 0)
    return code <= 255;
  // A code one past the table is the previous string and its own first byte.
  if (code > state.mNext || state.mNext >= kMaxCodes || code == kEnd)
    return false;
  state.mStrings[state.mNext] = {state.mPreviousFrom, state.mPreviousLength + 1};
  ++state.mNext;
  if (state.mNext >= (1u << state.mWidth) - 1 && state.mWidth < kMaxWidth)
    ++state.mWidth;
  return true;
}

// Copies `string` to `out`, which has room for it. Only the newest string
// overlaps what it writes, by its length less one: byte by byte there and
// near the end.
void CopyString(uint8_t* out, const uint8_t* end, const cLzwString& string)
{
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
}

// Any code off the short road, checked in full: clear and end codes, the
// newest string, a wider code next, the last bytes of the input or output.
// False where the data is damaged.
bool DecodeCheckedCode(cLzwState& state)
{
  unsigned code = 0;
  if (!ReadCheckedCode(state, code))
    return false;
  state.mPosition += state.mWidth;
  if (code == kClear)
  {
    state.mWidth = 9;
    state.mNext = kFirstFree;
    state.mPreviousLength = 0;
    state.mFastNext = 0;
    return true;
  }
  if (!AddString(state, code))
    return false;
  state.mFastNext = (1u << state.mWidth) - 2;
  const cLzwString string = state.mStrings[code];
  if (string.mLength > static_cast<std::size_t>(state.mEnd - state.mOut))
    return false;
  CopyString(state.mOut, state.mEnd, string);
  state.mPreviousFrom = state.mOut;
  state.mPreviousLength = string.mLength;
  state.mOut += string.mLength;
  return true;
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
  if (targetSize == 0)
    return true;
  if (!StartsWithClear(data, size))
    return false;
  cLzwState state(data, size, target, targetSize);
  while (state.mOut < state.mEnd)
  {
    DecodeShortRoad(state);
    if (state.mOut < state.mEnd && !DecodeCheckedCode(state))
      return false;
  }
  return true;
}
