#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kxImageDescription.h"
#include "kxImageSource.h"
#include "kxTaskSlots.h"

// An image stored as raw samples in one byte stream (a file, or a
// decompressed one), each sample at a fixed stride per axis. Strides may be
// negative (rows stored bottom up) and need not put X first (a volume whose
// columns run along Z). Samples are turned into the geometry's element
// type: byte-swapped, and widened from float16 or narrowed from float64.
class kxRawImageSource : public kxImageSource
{
public:
  enum class cStored : int32_t
  {
    // Stored as the geometry's element type.
    Same,
    Float16,
    Float64
  };

  struct cLayout
  {
    // Byte of sample (0, 0, 0, 0, 0).
    uint64_t mOrigin = 0;
    int64_t mStrideX = 0;
    int64_t mStrideY = 0;
    int64_t mStrideZ = 0;
    int64_t mStrideC = 0;
    int64_t mStrideT = 0;
    cStored mStored = cStored::Same;
    bool mSwapBytes = false;
  };

  // Reads exactly `size` bytes at `offset` of the stream or throws
  // std::runtime_error with a one-line reason.
  using cReader = std::function<void(uint64_t offset, uint64_t size, uint8_t* target)>;

  // Reads as cReader does, on any thread and several at once; false, having
  // read nothing, for bytes it cannot serve so, which cReader then reads in
  // turn (a decompressed stream not yet decompressed that far). It is never
  // called while cReader runs, nor cReader while it runs: a block's tasks
  // have all ended before the reads left to cReader begin.
  using cConcurrentReader = std::function<bool(uint64_t offset, uint64_t size, uint8_t* target)>;

  // A block's reads whose bytes follow one another go to one task, up to
  // this many bytes together; at most kMaxSlots tasks run at once. The
  // groups the concurrent reader serves count in the decode counts: on the
  // workers, or on the reading thread for a block read without a runner.
  static constexpr uint64_t kGroupBytes = 1ull << 20;
  static constexpr std::size_t kMaxSlots = 8;

  // `readerBytes`: what the reader itself holds while reading, `concurrent`
  // included.
  kxRawImageSource(kxImageGeometry geometry, const cLayout& layout, cReader reader,
                   uint64_t readerBytes = 0, cConcurrentReader concurrent = nullptr);

  const kxImageGeometry& GetGeometry() const override;
  uint64_t GetReadMemoryBound(uint64_t rowsPerRead) const override;
  cDecodeCounts GetDecodeCounts() const override;

  // Bytes of one stored sample.
  static uint32_t GetStoredBytes(kxElementType type, cStored stored);
  // One past the last byte the image's samples reach; throws
  // std::runtime_error when a size is 0 or a stride would overflow.
  static uint64_t GetEnd(const kxImageGeometry& geometry, const cLayout& layout);
  // Throws std::runtime_error when the image's samples reach beyond
  // `streamBytes`.
  static void CheckFits(const kxImageGeometry& geometry, const cLayout& layout, uint64_t streamBytes);
  // An image as its format's header describes it and where its samples lie.
  struct cDescribed
  {
    kxImageDescription mDescription;
    cLayout mLayout;
  };
  // The only image (index 0) of the file `path`, checked to fit in it; `warn`
  // receives the description's warnings.
  static std::unique_ptr<kxImageSource> OpenFile(const std::string& path, int64_t imageIndex,
                                                 cDescribed described, const kxWarningCallback& warn);
  // The only image (index 0) of `input`, read through `reader`, and through
  // `concurrent` on a runner where it can.
  static std::unique_ptr<kxImageSource> Open(const std::string& input, int64_t imageIndex,
                                             cDescribed described, const kxWarningCallback& warn,
                                             cReader reader, uint64_t readerBytes,
                                             cConcurrentReader concurrent = nullptr);

private:
  // Reads of a block whose bytes follow one another, in one span.
  struct cGroup
  {
    uint64_t mStart = 0;
    uint64_t mEnd = 0;
    std::vector<std::size_t> mReads;
  };

  void DoReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow, uint64_t rowCount,
                  void* target) override;
  // The groups' spans are read on `run` through the concurrent reader where
  // it serves them, the rest in turn.
  void DoReadBlock(const std::vector<cRowRead>& reads, const cRunner& run) override;
  // Byte of sample (0, 0) of plane (t, c, z).
  uint64_t GetBase(uint64_t t, uint64_t c, uint64_t z) const;
  // Band of `rowCount` rows: its first byte and its byte count.
  void GetSpan(uint64_t base, uint64_t firstRow, uint64_t rowCount, uint64_t& start,
               uint64_t& bytes) const;
  // Bytes of one read's span at most.
  uint64_t GetSpanBytes(uint64_t rowsPerRead) const;
  // The rows of a band from its stored span at `stored`, which begins at
  // byte `start`, into `target`.
  void PlaceRows(uint64_t base, uint64_t start, uint64_t firstRow, uint64_t rowCount,
                 const uint8_t* stored, uint8_t* target) const;
  // Rows read straight into `target` as stored: turned top down and into
  // this machine's byte order.
  void FinishDirect(uint8_t* target, uint64_t rowCount, uint64_t bytes) const;
  std::vector<cGroup> GroupReads(const std::vector<cRowRead>& reads) const;
  // Whether the concurrent reader served `group`, placed then into its
  // reads' targets by way of `buffer`, which holds the group's bytes.
  bool ReadGroup(const cGroup& group, const std::vector<cRowRead>& reads, uint8_t* buffer) const;
  bool IsDirect() const;

  kxImageGeometry mGeometry;
  cLayout mLayout;
  cReader mReader;
  cConcurrentReader mConcurrent;
  uint64_t mReaderBytes;
  uint32_t mStoredBytes;
  uint32_t mElementBytes;
  std::vector<uint8_t> mBuffer;
  // A group's bytes for each task of a block.
  kxTaskSlots mSlots{kMaxSlots, UINT64_MAX};
  cDecodeCounts mDecodeCounts{0, 0, "groups of reads behind the stream"};
};
