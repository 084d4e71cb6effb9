#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kxCziImage.h"
#include "kxCziZstdDecoder.h"
#include "kxImageSource.h"

class kxCziFile;

// Reads one image of a CZI file band by band. A band touches only the
// subblocks of its plane that cross it, placed on the image's bounding box,
// later subblocks over earlier ones. Uncompressed subblocks give only the
// rows asked for, read from the file; zstd subblocks are decoded whole and
// kept while later bands of their plane still need them, within a fixed
// cache (beyond it the least recently used go and are decoded again when
// needed). A block of reads has the reading thread fetch the compressed
// subblocks it crosses and the runner's threads decode them side by side.
class kxCziImageSource : public kxImageSource
{
public:
  // Decoded subblocks kept at most.
  static constexpr uint64_t kCacheBytes = 512ull << 20;
  // Rows of the bands that index each plane's subblocks, at the least.
  static constexpr uint64_t kMinBandRows = 256;

  // `image` arranged with its planes.
  kxCziImageSource(std::unique_ptr<kxCziFile> file, kxCziImage image);
  ~kxCziImageSource() override;

  const kxImageGeometry& GetGeometry() const override;
  void ReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow, uint64_t rowCount,
                void* target) override;
  void ReadBlock(const std::vector<cRowRead>& reads, const cRunner& run) override;
  uint64_t GetReadMemoryBound(uint64_t rowsPerRead) const override;

private:
  struct cLocation
  {
    bool mKnown = false;
    uint64_t mOffset = 0;
    uint64_t mSize = 0;
  };
  struct cDecoded
  {
    std::vector<uint8_t> mBytes;
    uint64_t mPlane = 0;
    // The image row below the subblock's last.
    uint64_t mBottom = 0;
    uint64_t mLastUse = 0;
  };

  // The subblocks of `plane` that may cross rows [firstRow, lastRow), in
  // the file's order.
  const std::vector<uint32_t>& FindSubblocks(uint64_t plane, uint64_t firstRow, uint64_t lastRow);
  const cLocation& Locate(uint32_t subblock);
  const std::vector<uint8_t>& Decode(uint32_t subblock, uint64_t plane);
  // Decodes the compressed bytes of `subblock` into `decoded` with
  // `decoder`; touches nothing else of the source, so threads may run it
  // side by side.
  void DecodeInto(kxCziZstdDecoder& decoder, uint32_t subblock, const std::vector<uint8_t>& compressed,
                  std::vector<uint8_t>& decoded) const;
  uint64_t GetBatchLimitBytes() const;
  // Drops the decoded subblocks of `plane` that end above `row`, and the
  // least recently used while `incoming` more bytes would pass the cache.
  void Evict(uint64_t plane, uint64_t row, uint64_t incoming);
  uint64_t GetStoredBytes(uint32_t subblock) const;
  std::string Name(uint32_t subblock) const;

  std::unique_ptr<kxCziFile> mFile;
  kxCziImage mImage;
  // By plane, (band, subblock) for each band of mBandRows rows a subblock
  // crosses, sorted: a read looks at the tiles of its rows only.
  uint64_t mBandRows = kMinBandRows;
  std::vector<std::vector<std::pair<uint64_t, uint32_t>>> mBands;
  std::vector<uint32_t> mFound;
  uint32_t mElementSize;
  std::vector<cLocation> mLocations;
  kxCziZstdDecoder mDecoder;
  std::unordered_map<uint32_t, cDecoded> mCache;
  uint64_t mCachedBytes = 0;
  uint64_t mUseCount = 0;
  std::vector<uint8_t> mRows;
  std::vector<uint8_t> mCompressed;
  // What the cache may hold for this image, and the largest subblock.
  uint64_t mCacheBound = 0;
  uint64_t mLargestStoredBytes = 0;
  uint64_t mWidestRowBytes = 0;
};
