#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kxImageDescription.h"
#include "kxImageSource.h"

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

  // `readerBytes`: what the reader itself holds while reading.
  kxRawImageSource(kxImageGeometry geometry, const cLayout& layout, cReader reader,
                   uint64_t readerBytes = 0);

  const kxImageGeometry& GetGeometry() const override;
  uint64_t GetReadMemoryBound(uint64_t rowsPerRead) const override;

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
  // The only image (index 0) of `input`, read through `reader`.
  static std::unique_ptr<kxImageSource> Open(const std::string& input, int64_t imageIndex,
                                             cDescribed described, const kxWarningCallback& warn,
                                             cReader reader, uint64_t readerBytes);

private:
  void DoReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow, uint64_t rowCount,
                  void* target) override;
  // Band of `rowCount` rows: its first byte and its byte count.
  void GetSpan(uint64_t base, uint64_t firstRow, uint64_t rowCount, uint64_t& start,
               uint64_t& bytes) const;
  bool IsDirect() const;

  kxImageGeometry mGeometry;
  cLayout mLayout;
  cReader mReader;
  uint64_t mReaderBytes;
  uint32_t mStoredBytes;
  uint32_t mElementBytes;
  std::vector<uint8_t> mBuffer;
};
