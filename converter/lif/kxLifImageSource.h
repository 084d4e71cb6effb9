#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kxImageSource.h"
#include "kxLifFile.h"
#include "kxLifImage.h"

// Reads one image of a LIF file from its memory block, band by band. Rows
// whose samples lie side by side are read straight into the caller's
// buffer; other layouts (interleaved colour samples, the rows of an XZY
// scan) through a buffer of the band's stored rows. A mosaic's band reads
// only the tiles that cross it, in the file's order, so that a later tile
// covers an earlier one. Images of one row a plane (line scans) read ahead
// while reading goes on where it stopped, so that their many short rows
// cost few large reads.
class kxLifImageSource : public kxImageSource
{
public:
  // Bytes read at once ahead of a line scan's rows.
  static constexpr uint64_t kReadAheadBytes = 1ull << 20;

  // `block` is null when the file has lost the image's memory block;
  // `loss` then says why, and reading fails with it.
  kxLifImageSource(const std::string& input, std::unique_ptr<kxLifFile> file, kxLifImage image,
                   const kxLifFile::cBlock* block, const std::string& loss);

  const kxImageGeometry& GetGeometry() const override;
  uint64_t GetReadMemoryBound(uint64_t rowsPerRead) const override;

private:
  void DoReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow, uint64_t rowCount,
                  void* target) override;
  // Rows [row, row + rows) of `tile` in plane (t, c, z), into `target`
  // rows `targetStride` bytes apart.
  void ReadTileRows(uint64_t t, uint64_t c, uint64_t z, uint64_t tile, uint64_t row, uint64_t rows,
                    uint8_t* target, uint64_t targetStride);
  // `size` bytes at `offset` of the memory block.
  void ReadStored(uint64_t offset, uint64_t size, uint8_t* target, uint64_t t, uint64_t c, uint64_t z);
  bool IsPacked() const;

  std::unique_ptr<kxLifFile> mFile;
  kxLifImage mImage;
  kxImageGeometry mGeometry;
  bool mHasBlock = false;
  kxLifFile::cBlock mBlock;
  std::string mLoss;
  uint32_t mSampleBytes;
  // Stored bytes of one tile row, from its first sample to its last.
  uint64_t mStoredRowBytes;
  bool mReadsAhead;
  std::vector<uint8_t> mStored;
  std::vector<uint8_t> mAhead;
  uint64_t mAheadStart = 0;
  uint64_t mAheadLength = 0;
  // Where the last read of the block ended.
  uint64_t mReadEnd = UINT64_MAX;
};
