#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "kxVxfUninitialisedAllocator.h"

// Encodes one chunk exactly as the HDF5 filter pipeline declared on a .vxf
// dataset would, so chunks can be compressed on any thread and stored
// pre-filtered: shuffle (id 2), deflate (id 1, a zlib stream) and LZ4 (id
// 32004: big-endian 8-byte original size, 4-byte block size, then per block
// a big-endian 4-byte stored size and the block, raw when LZ4 does not
// shrink it).
class kxVxfChunkCodec
{
public:
  // Throws kxNotSupportedException (".. compression code N is not supported")
  // for a code without a filter mapping.
  kxVxfChunkCodec(int32_t code, uint32_t elementSize);

  static bool IsCodeSupported(int32_t code);

  bool IsIdentity() const;
  bool UsesShuffle() const;
  // 1..9, 0 when deflate is not used.
  int32_t GetDeflateLevel() const;
  bool UsesLZ4() const;

  // What one thread reuses from chunk to chunk: the shuffle buffer and the
  // deflate state (set up once instead of per chunk).
  class cWorkspace
  {
  public:
    cWorkspace();
    ~cWorkspace();
    cWorkspace(const cWorkspace&) = delete;
    cWorkspace& operator=(const cWorkspace&) = delete;

  private:
    friend class kxVxfChunkCodec;
    struct cDeflate;
    kxVxfBytes mShuffled;
    std::unique_ptr<cDeflate> mDeflate;
  };

  // Encodes `size` bytes into `encoded`. Thread-safe with one workspace per
  // thread: the codec itself holds no state.
  void Encode(const uint8_t* data, std::size_t size, kxVxfEncodedBytes& encoded,
              cWorkspace& workspace) const;

private:
  uint32_t mElementSize;
  bool mShuffle = false;
  int32_t mDeflateLevel = 0;
  bool mLZ4 = false;
};
