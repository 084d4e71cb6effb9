#include "kxVxfChunkCodec.h"

#include <cstring>
#include <string>

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <lz4.h>

#include "kxCompressionAlgorithm.h"
#include "kxFileIOException.h"
#include "kxNotSupportedException.h"

namespace
{
void Shuffle(const uint8_t* data, std::size_t size, uint32_t elementSize, uint8_t* target)
{
  const std::size_t count = size / elementSize;
  for (uint32_t byte = 0; byte < elementSize; ++byte)
  {
    uint8_t* out = target + byte * count;
    const uint8_t* in = data + byte;
    for (std::size_t i = 0; i < count; ++i)
      out[i] = in[i * elementSize];
  }
  // Trailing bytes of an incomplete element stay where they are.
  std::memcpy(target + count * elementSize, data + count * elementSize, size - count * elementSize);
}

void PutBigEndian(uint8_t* target, uint64_t value, int bytes)
{
  for (int i = bytes - 1; i >= 0; --i)
  {
    target[i] = static_cast<uint8_t>(value & 0xFFu);
    value >>= 8;
  }
}

// One block spanning the whole chunk: chunks are at most a few MiB.
void CompressLZ4(const uint8_t* data, std::size_t size, kxVxfEncodedBytes& encoded)
{
  const int blockSize = static_cast<int>(size);
  encoded.resize(16 + static_cast<std::size_t>(LZ4_compressBound(blockSize)));
  PutBigEndian(encoded.data(), size, 8);
  PutBigEndian(encoded.data() + 8, size, 4);
  int stored = LZ4_compress_default(reinterpret_cast<const char*>(data),
                                    reinterpret_cast<char*>(encoded.data() + 16), blockSize,
                                    LZ4_compressBound(blockSize));
  if (stored <= 0 || stored >= blockSize)
  {
    // A stored size equal to the block size tells readers the block is raw.
    std::memcpy(encoded.data() + 16, data, size);
    stored = blockSize;
  }
  PutBigEndian(encoded.data() + 12, static_cast<uint64_t>(stored), 4);
  encoded.resize(16 + static_cast<std::size_t>(stored));
}
} // namespace

// The encoder behind each deflate level, chosen by measurement on the
// writer's chunks (docs/DESIGN.md): ISA-L's level 2 where its stream stays
// within 2 % of zlib's size at that level, libdeflate at the same level
// above, where it writes smaller streams than zlib, and faster. Both write
// the zlib format of HDF5's deflate filter, which stock zlib reads.
struct kxVxfChunkCodec::cWorkspace::cDeflate
{
  // Chosen by the level, once: the compressor pointer says nothing of it.
  enum class cEncoder
  {
    IsaL,
    Libdeflate
  };

  cDeflate(int32_t level, bool shuffled)
    : mLevel(level), mShuffled(shuffled), mEncoder(level <= 2 ? cEncoder::IsaL : cEncoder::Libdeflate)
  {
    if (mEncoder == cEncoder::IsaL)
    {
      // The level buffer bounds a block's symbols: the default's long
      // blocks run fastest, but on shuffled planes, whose byte statistics
      // change from one plane of bytes to the next, blocks of at most 32 Ki
      // symbols keep the stream within 2 % of zlib's.
      mIsaLevelBuffer.resize(shuffled ? ISAL_DEF_LVL2_MEDIUM : ISAL_DEF_LVL2_DEFAULT);
      return;
    }
    mCompressor = libdeflate_alloc_compressor(level);
    if (mCompressor == nullptr)
      throw kxFileIOException("kxVxfChunkCodec::Encode: cannot set up deflate");
  }
  ~cDeflate() { libdeflate_free_compressor(mCompressor); }
  cDeflate(const cDeflate&) = delete;
  cDeflate& operator=(const cDeflate&) = delete;

  void Compress(const uint8_t* data, std::size_t size, kxVxfEncodedBytes& encoded)
  {
    if (mEncoder == cEncoder::Libdeflate)
    {
      encoded.resize(libdeflate_zlib_compress_bound(mCompressor, size));
      const std::size_t stored =
        libdeflate_zlib_compress(mCompressor, data, size, encoded.data(), encoded.size());
      if (stored == 0)
        throw kxFileIOException("kxVxfChunkCodec::Encode: deflate failed");
      encoded.resize(stored);
      return;
    }
    // At worst stored blocks: 5 bytes per 64 KiB, the zlib header and
    // trailer, and room for one block header.
    encoded.resize(size + 5 * (size / 65535 + 1) + 6 + ISAL_DEF_MAX_HDR_SIZE);
    isal_zstream stream;
    isal_deflate_stateless_init(&stream);
    // The init leaves the window size as the stack had it: 0 is the whole
    // 32 KiB window, where 1..14 would shrink it and store a chunk nearly
    // as it is.
    stream.hist_bits = 0;
    stream.level = 2;
    stream.level_buf = mIsaLevelBuffer.data();
    stream.level_buf_size = static_cast<uint32_t>(mIsaLevelBuffer.size());
    stream.gzip_flag = IGZIP_ZLIB;
    stream.end_of_stream = 1;
    stream.flush = NO_FLUSH;
    stream.next_in = const_cast<uint8_t*>(data);
    stream.avail_in = static_cast<uint32_t>(size);
    stream.next_out = encoded.data();
    stream.avail_out = static_cast<uint32_t>(encoded.size());
    if (isal_deflate_stateless(&stream) != COMP_OK)
      throw kxFileIOException("kxVxfChunkCodec::Encode: deflate failed");
    encoded.resize(stream.total_out);
  }

  int32_t mLevel;
  bool mShuffled;
  const cEncoder mEncoder;
  // Of libdeflate only.
  libdeflate_compressor* mCompressor = nullptr;
  // Of ISA-L only.
  kxVxfBytes mIsaLevelBuffer;
};

kxVxfChunkCodec::cWorkspace::cWorkspace() = default;

kxVxfChunkCodec::cWorkspace::~cWorkspace() = default;

kxVxfChunkCodec::kxVxfChunkCodec(int32_t code, uint32_t elementSize) : mElementSize(elementSize)
{
  if (!IsCodeSupported(code))
  {
    throw kxNotSupportedException("kxVxfChunkCodec::kxVxfChunkCodec: compression code " +
                                  std::to_string(code) + " is not supported");
  }
  const kxCompressionAlgorithm algorithm(code);
  mShuffle = kxIsCompressionShuffle(algorithm);
  mDeflateLevel = kxGetCompressionGzipLevel(algorithm);
  mLZ4 = kxIsCompressionLZ4(algorithm);
}

bool kxVxfChunkCodec::IsCodeSupported(int32_t code)
{
  return kxIsCompressionSupported(kxCompressionAlgorithm(code));
}

bool kxVxfChunkCodec::IsIdentity() const
{
  return !mShuffle && mDeflateLevel == 0 && !mLZ4;
}

bool kxVxfChunkCodec::UsesShuffle() const
{
  return mShuffle;
}

int32_t kxVxfChunkCodec::GetDeflateLevel() const
{
  return mDeflateLevel;
}

bool kxVxfChunkCodec::UsesLZ4() const
{
  return mLZ4;
}

void kxVxfChunkCodec::Encode(const uint8_t* data, std::size_t size, kxVxfEncodedBytes& encoded,
                             cWorkspace& workspace) const
{
  const uint8_t* input = data;
  const bool shuffled = mShuffle && mElementSize > 1;
  if (shuffled)
  {
    workspace.mShuffled.resize(size);
    Shuffle(data, size, mElementSize, workspace.mShuffled.data());
    input = workspace.mShuffled.data();
  }
  if (mDeflateLevel > 0)
  {
    if (!workspace.mDeflate || workspace.mDeflate->mLevel != mDeflateLevel ||
        workspace.mDeflate->mShuffled != shuffled)
      workspace.mDeflate = std::make_unique<cWorkspace::cDeflate>(mDeflateLevel, shuffled);
    workspace.mDeflate->Compress(input, size, encoded);
  }
  else if (mLZ4)
  {
    CompressLZ4(input, size, encoded);
  }
  else
  {
    encoded.assign(input, input + size);
  }
}
