#include "kxVxfChunkCodec.h"

#include <cstring>
#include <string>

#include <lz4.h>
#include <zlib.h>

#include "kxCompressionAlgorithm.h"
#include "kxFileIOException.h"
#include "kxNotSupportedException.h"

namespace
{
void Shuffle(const uint8_t* data, std::size_t size, uint32_t elementSize, uint8_t* target)
{
  const std::size_t count = size / elementSize;
  for (uint32_t byte = 0; byte < elementSize; ++byte) {
    uint8_t* out = target + byte * count;
    const uint8_t* in = data + byte;
    for (std::size_t i = 0; i < count; ++i) {
      out[i] = in[i * elementSize];
    }
  }
  // Trailing bytes of an incomplete element stay where they are.
  std::memcpy(target + count * elementSize, data + count * elementSize, size - count * elementSize);
}

void PutBigEndian(uint8_t* target, uint64_t value, int bytes)
{
  for (int i = bytes - 1; i >= 0; --i) {
    target[i] = static_cast<uint8_t>(value & 0xFFu);
    value >>= 8;
  }
}


// One block spanning the whole chunk: chunks are at most a few MiB.
void CompressLZ4(const uint8_t* data, std::size_t size, kxVxfBytes& encoded)
{
  const int blockSize = static_cast<int>(size);
  encoded.resize(16 + static_cast<std::size_t>(LZ4_compressBound(blockSize)));
  PutBigEndian(encoded.data(), size, 8);
  PutBigEndian(encoded.data() + 8, size, 4);
  int stored = LZ4_compress_default(reinterpret_cast<const char*>(data),
                                    reinterpret_cast<char*>(encoded.data() + 16), blockSize,
                                    LZ4_compressBound(blockSize));
  if (stored <= 0 || stored >= blockSize) {
    // A stored size equal to the block size tells readers the block is raw.
    std::memcpy(encoded.data() + 16, data, size);
    stored = blockSize;
  }
  PutBigEndian(encoded.data() + 12, static_cast<uint64_t>(stored), 4);
  encoded.resize(16 + static_cast<std::size_t>(stored));
}
} // namespace

// A zlib stream kept for one level, reset per chunk; its output is the zlib
// format of HDF5's deflate filter.
struct kxVxfChunkCodec::cWorkspace::cDeflate
{
  explicit cDeflate(int32_t level) : mLevel(level)
  {
    if (deflateInit(&mStream, level) != Z_OK) {
      throw kxFileIOException("kxVxfChunkCodec::Encode: cannot set up deflate");
    }
  }
  ~cDeflate() { deflateEnd(&mStream); }

  void Compress(const uint8_t* data, std::size_t size, kxVxfBytes& encoded)
  {
    deflateReset(&mStream);
    encoded.resize(deflateBound(&mStream, static_cast<uLong>(size)));
    mStream.next_in = const_cast<Bytef*>(data);
    mStream.avail_in = static_cast<uInt>(size);
    mStream.next_out = encoded.data();
    mStream.avail_out = static_cast<uInt>(encoded.size());
    if (deflate(&mStream, Z_FINISH) != Z_STREAM_END) {
      throw kxFileIOException("kxVxfChunkCodec::Encode: deflate failed");
    }
    encoded.resize(mStream.total_out);
  }

  z_stream mStream{};
  int32_t mLevel;
};

kxVxfChunkCodec::cWorkspace::cWorkspace() = default;

kxVxfChunkCodec::cWorkspace::~cWorkspace() = default;

kxVxfChunkCodec::kxVxfChunkCodec(int32_t code, uint32_t elementSize) : mElementSize(elementSize)
{
  if (!IsCodeSupported(code)) {
    throw kxNotSupportedException("kxVxfChunkCodec::kxVxfChunkCodec: compression code " + std::to_string(code) + " is not supported");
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

void kxVxfChunkCodec::Encode(const uint8_t* data, std::size_t size, kxVxfBytes& encoded,
                             cWorkspace& workspace) const
{
  const uint8_t* input = data;
  if (mShuffle && mElementSize > 1) {
    workspace.mShuffled.resize(size);
    Shuffle(data, size, mElementSize, workspace.mShuffled.data());
    input = workspace.mShuffled.data();
  }
  if (mDeflateLevel > 0) {
    if (!workspace.mDeflate || workspace.mDeflate->mLevel != mDeflateLevel) {
      workspace.mDeflate = std::make_unique<cWorkspace::cDeflate>(mDeflateLevel);
    }
    workspace.mDeflate->Compress(input, size, encoded);
  } else if (mLZ4) {
    CompressLZ4(input, size, encoded);
  } else {
    encoded.assign(input, input + size);
  }
}
