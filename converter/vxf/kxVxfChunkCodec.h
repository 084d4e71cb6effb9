#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// Asks the system to back [data, data + bytes) with huge pages where it can.
void kxAdviseVxfHugePages(void* data, std::size_t bytes);

// Bytes that a resize leaves uninitialised: chunk buffers are overwritten
// whole, and zeroing megabytes per chunk would cost as much as compressing.
// Buffers of a huge page or more start on one and ask for huge pages: they
// are touched first by the threads that fill them, one fault per huge page
// instead of one per small page.
template <typename T>
struct kxVxfUninitialisedAllocator : std::allocator<T>
{
  static constexpr std::size_t kHugePage = std::size_t(2) << 20;

  template <typename U>
  struct rebind
  {
    using other = kxVxfUninitialisedAllocator<U>;
  };
  T* allocate(std::size_t count)
  {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kHugePage) {
      return std::allocator<T>::allocate(count);
    }
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* data = std::aligned_alloc(kHugePage, rounded);
    if (data == nullptr) {
      throw std::bad_alloc();
    }
    kxAdviseVxfHugePages(data, rounded);
    return static_cast<T*>(data);
  }
  void deallocate(T* data, std::size_t count)
  {
    if (count * sizeof(T) < kHugePage) {
      std::allocator<T>::deallocate(data, count);
    } else {
      std::free(data);
    }
  }
  template <typename U>
  void construct(U* place) noexcept
  {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... tArguments>
  void construct(U* place, tArguments&&... arguments)
  {
    ::new (static_cast<void*>(place)) U(std::forward<tArguments>(arguments)...);
  }
};
using kxVxfBytes = std::vector<uint8_t, kxVxfUninitialisedAllocator<uint8_t>>;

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
  void Encode(const uint8_t* data, std::size_t size, kxVxfBytes& encoded, cWorkspace& workspace) const;

private:
  uint32_t mElementSize;
  bool mShuffle = false;
  int32_t mDeflateLevel = 0;
  bool mLZ4 = false;
};
