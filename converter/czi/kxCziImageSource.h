#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kxCziEntryJudge.h"
#include "kxCziImage.h"
#include "kxImageSource.h"
#include "kxLruCache.h"
#include "kxTaskSlots.h"

class kxCziFile;

// Reads one image of a CZI file band by band. A band touches only the
// subblocks of its plane that cross it, placed on the image's bounding box,
// later subblocks over earlier ones.
//
// A block of reads runs on the runner's threads, a subblock a task: each
// fetches its stored bytes itself, decodes them into a buffer of its own
// and places straight into the targets the pixels that no later subblock
// covers, so that tasks never write the same pixel and need no order. A
// zstd subblock is decoded whole for each block it crosses, unless it is
// taller than twice the block's rows: those are kept in a fixed cache of
// decoded subblocks while later blocks of their plane still need them
// (beyond it the least recently used go and are decoded again), decoded by
// the tasks and placed by the reading thread.
//
// ReadRows alone reads uncompressed rows as asked and decodes zstd
// subblocks whole into the cache. Subblocks decoded by the tasks and by
// the reading thread count in the decode counts.
//
// The subblocks' places are those the description judged (kxCziEntryJudge),
// and their pixels lie where their headers, read then, say: opening reads
// no header again.
class kxCziImageSource : public kxImageSource
{
public:
  // Decoded subblocks kept at most.
  static constexpr uint64_t kCacheBytes = 512ull << 20;
  // Buffers of a block's tasks: at most this many, within kScratchBytes
  // unless one subblock alone needs more.
  static constexpr uint64_t kMaxSlots = 16;
  static constexpr uint64_t kScratchBytes = 32ull << 20;
  // Rows of the bands that index each plane's subblocks, at the least.
  static constexpr uint64_t kMinBandRows = 256;

  // `image` arranged with its planes. Throws std::runtime_error where a
  // subblock's pixels cannot be found or do not fit its stored size.
  kxCziImageSource(std::unique_ptr<kxCziFile> file, kxCziImage image);
  ~kxCziImageSource() override;

  const kxImageGeometry& GetGeometry() const override;
  uint64_t GetReadMemoryBound(uint64_t rowsPerRead) const override;
  cDecodeCounts GetDecodeCounts() const override;

private:
  void DoReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow, uint64_t rowCount,
                  void* target) override;
  void DoReadBlock(const std::vector<cRowRead>& reads, const cRunner& run) override;
  using cLocation = kxCziEntryJudge::cLocation;
  struct cDecoded
  {
    std::vector<uint8_t> mBytes;
    // Hi/lo packed 16-bit samples.
    bool mPacked = false;
    uint64_t mPlane = 0;
    // The image row below the subblock's last.
    uint64_t mBottom = 0;
  };
  // A subblock's pixels from its row mFirstRow on, as stored or decoded
  // (hi/lo packed ones whole, from row 0).
  struct cPixels
  {
    const uint8_t* mData = nullptr;
    uint64_t mFirstRow = 0;
    bool mPacked = false;
  };
  struct cTask;
  struct cPlan;

  // The subblocks of `plane` that may cross rows [firstRow, lastRow), in
  // the file's order.
  const std::vector<uint32_t>& FindSubblocks(uint64_t plane, uint64_t firstRow, uint64_t lastRow);
  // Checks that the pixels of `subblock` fit its stored size.
  void CheckPixels(uint32_t subblock) const;
  const cDecoded& Decode(uint32_t subblock, uint64_t plane);
  // Puts `bytes`, `subblock` decoded, into the cache, which has room for it.
  const cDecoded& Keep(uint32_t subblock, uint64_t plane, std::vector<uint8_t> bytes, bool packed);
  // Decodes the compressed bytes of `subblock` into `decoded` (its stored
  // bytes); touches nothing else of the source, so threads may run it
  // side by side. Returns whether the samples are hi/lo packed.
  bool DecodeInto(uint32_t subblock, const uint8_t* compressed, uint64_t size, uint8_t* decoded) const;
  // Copies `count` pixels of `subblock`'s row `row` (its own numbering) from
  // column `column` on, channel `component` of a stored pixel, to `target`.
  void PlaceRow(uint32_t subblock, const cPixels& pixels, uint64_t component, uint64_t row,
                uint64_t column, uint64_t count, uint8_t* target) const;
  // Places the task's pixels of `read` in its target where no later
  // subblock covers them.
  void PlaceVisible(const cTask& task, const cPixels& pixels, const cRowRead& read) const;
  // Whether the task decoded its subblock.
  bool RunTask(cTask& task, kxTaskSlots::cSlot& slot, const std::vector<cRowRead>& reads) const;
  // The steps of a block of reads on a runner: its tasks, the later
  // subblocks covering each, which go through the cache (and the order the
  // workers decode in), the workers' buffers, and the placing of the
  // cached ones once decoded.
  void PlanTasks(const std::vector<cRowRead>& reads, cPlan& plan);
  void FindCovers(std::vector<cTask>& tasks) const;
  void ChooseCached(cPlan& plan);
  void ReserveSlots(const cPlan& plan, const std::vector<cRowRead>& reads);
  void PlaceCached(std::vector<cTask>& tasks, const std::vector<cRowRead>& reads);
  // The plane read by (t, c, z).
  uint64_t GetPlane(uint64_t t, uint64_t c, uint64_t z) const;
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
  // Within mCacheBound.
  kxLruCache<uint32_t, cDecoded> mCache;
  std::vector<uint8_t> mRows;
  std::vector<uint8_t> mCompressed;
  // What the cache may hold for this image, and the largest subblock.
  uint64_t mCacheBound = 0;
  uint64_t mLargestStoredBytes = 0;
  uint64_t mWidestRowBytes = 0;
  kxTaskSlots mSlots{kMaxSlots, kScratchBytes};
  cDecodeCounts mDecodeCounts{0, 0, "compressed subblocks"};
};
