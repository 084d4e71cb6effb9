#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kxCziEntryMender.h"
#include "kxCziImage.h"
#include "kxImageSource.h"
#include "kxLruCache.h"
#include "kxTaskSlots.h"

class kxCziDocument;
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
// Every subblock's header is read as the source opens, to find its pixels,
// and its copy of the subblock's directory entry is compared with the entry
// as the description used it. The same tile's subblocks of other planes
// (its M index) lie where it lies: where they bear out the entry alone, the
// header's copy is the damaged one. Otherwise a copy of the same record (its
// other dimensions the entry's, a whole tile) whose place lies on the image
// moves the tile there, with a warning. One off the image fails the image
// where the tile's other subblocks or the file's other records
// (kxCziEntryMender) favour it, else leaves the tile where it was, with a
// warning. A copy of another record fails the image. No tile is placed in
// silence where only its header's copy is borne out or neither is.
class kxCziImageSource : public kxImageSource
{
public:
  // What the subblocks' headers are checked by: the directory's number of
  // each of the image's subblocks, which the texts name, the mender of the
  // description, and where a mended or doubtful tile is told.
  struct cHeaderCheck
  {
    std::vector<uint32_t> mNumbers;
    kxCziEntryMender mMender;
    kxWarningCallback mWarn;
  };
  // The check of `image` of `document`, telling `warn`.
  static cHeaderCheck MakeHeaderCheck(const kxCziDocument& document, const kxCziImage& image,
                                      const kxWarningCallback& warn);

  // Decoded subblocks kept at most.
  static constexpr uint64_t kCacheBytes = 512ull << 20;
  // Buffers of a block's tasks: at most this many, within kScratchBytes
  // unless one subblock alone needs more.
  static constexpr uint64_t kMaxSlots = 16;
  static constexpr uint64_t kScratchBytes = 32ull << 20;
  // Rows of the bands that index each plane's subblocks, at the least.
  static constexpr uint64_t kMinBandRows = 256;

  // `image` arranged with its planes. Throws std::runtime_error where a
  // subblock cannot be read or placed.
  kxCziImageSource(std::unique_ptr<kxCziFile> file, kxCziImage image, const cHeaderCheck& check);
  ~kxCziImageSource() override;

  const kxImageGeometry& GetGeometry() const override;
  uint64_t GetReadMemoryBound(uint64_t rowsPerRead) const override;
  cDecodeCounts GetDecodeCounts() const override;

private:
  void DoReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow, uint64_t rowCount,
                  void* target) override;
  void DoReadBlock(const std::vector<cRowRead>& reads, const cRunner& run) override;
  struct cLocation
  {
    uint64_t mOffset = 0;
    uint64_t mSize = 0;
  };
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
  // Reads the header of `subblock`: where its pixels lie, and its copy of
  // its entry, which Compare judges where the two differ.
  void Locate(uint32_t subblock, const cHeaderCheck& check,
              std::vector<std::pair<uint32_t, kxCziDirectory::cEntry>>& doubtful);
  // Moves the tile of `subblock` where its header's copy `own` puts it
  // (told through `check`), leaves it, or fails the image; a copy of the
  // same record that no other subblock of the tile bears out and that
  // places it off the image is added to `doubtful`.
  void Compare(uint32_t subblock, const kxCziDirectory::cEntry& own, const cHeaderCheck& check,
               std::vector<std::pair<uint32_t, kxCziDirectory::cEntry>>& doubtful);
  // Fails the image where the file's other records favour a copy in
  // `doubtful` over its entry; else each tile stays, told.
  void JudgeDoubtful(const std::vector<std::pair<uint32_t, kxCziDirectory::cEntry>>& doubtful,
                     const cHeaderCheck& check);
  // Reads the copy of its entry that the header of the subblock whose data
  // starts at `dataOffset` holds; false where it cannot be parsed.
  bool ReadOwnRecord(uint64_t dataOffset, uint64_t copyBytes, kxCziDirectory::cEntry& own);
  // Whether the entry of `subblock`, whose header holds `own`, another
  // record, leads to another tile's subblock: one that an entry of that
  // record leads to as well, or whose own header names this entry's record
  // (two file positions swapped).
  bool IsLedAstray(uint32_t subblock, const kxCziDirectory::cEntry& own);
  // Whether another subblock of the tile of `subblock` (its M index), of
  // another plane, lies at the place `copy` gives.
  bool IsBorneOut(uint32_t subblock, const kxCziDirectory::cEntry& copy) const;
  // Throws the failure of a tile whose header's copy `own` of its `entry`,
  // borne out, puts it off the image.
  [[noreturn]] void FailOffImage(uint32_t number, const kxCziDirectory::cEntry& own,
                                 const kxCziDirectory::cEntry& entry) const;
  // The image's extent on the canvas, as the texts name it.
  std::string DescribeExtent() const;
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
  std::vector<cLocation> mLocations;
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
