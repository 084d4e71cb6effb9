#pragma once

#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "kxImageSource.h"
#include "kxLruCache.h"
#include "kxUninitialisedAllocator.h"

// Decoded row bands (strips, rows of tiles) of one or more pixel readers
// within one memory budget, the most recently used kept. The readers of a
// file series' members share one, so a series holds what one file would,
// whatever the number of its members.
class kxTiffBandCache
{
public:
  struct cBand
  {
    uint64_t mFirstRow = 0;
    uint64_t mRows = 0;
    uint64_t mRowBytes = 0;
    // Samples per pixel within the band's rows.
    uint32_t mSamples = 1;
    // Left uninitialised when sized: decoded or read into whole.
    kxUninitialisedBytes mData;
  };
  // Reader, file, page, sample plane and first row of a band.
  using cKey = std::tuple<uint32_t, uint32_t, uint64_t, uint32_t, uint64_t>;

  // What the bands kept between reads of one file take together.
  static constexpr uint64_t kDefaultBudgetBytes = 64ull << 20;
  // Bands kept at most, whatever their size: libtiff chops uncompressed
  // strips into bands of a few rows, and tens of thousands of them would
  // make every band a cold allocation and the index slow.
  static constexpr size_t kMaxBands = 256;

  explicit kxTiffBandCache(uint64_t budgetBytes = kDefaultBudgetBytes);
  // Its cache calls back into it with `this`: it stays where it was made.
  kxTiffBandCache(const kxTiffBandCache&) = delete;
  kxTiffBandCache& operator=(const kxTiffBandCache&) = delete;

  // A number for a new reader's keys.
  uint32_t AddReader();
  // The band of `key`, now the most recently used; null when not kept.
  const cBand* Find(const cKey& key);
  // An empty band to decode into: one evicted when there is one, whose
  // memory is already mapped, else a new one.
  std::unique_ptr<cBand> TakeSpare();
  // Keeps `band`'s memory for TakeSpare while the budget has room for it.
  void GiveBack(std::unique_ptr<cBand> band);
  // Keeps `band` as the most recently used and evicts the least recently
  // used beyond the budget; the new band stays even when it alone is larger.
  const cBand& Insert(const cKey& key, std::unique_ptr<cBand> band);
  // Evicts the least recently used bands until `bytes` and `bands` more fit
  // the budget and the count: bands decoded elsewhere then go in without
  // the cache ever holding more than it would have held itself.
  void MakeRoom(uint64_t bytes, std::size_t bands);
  // Forgets the bands of `reader`.
  void Drop(uint32_t reader);
  // Bytes of the bands of `reader`.
  uint64_t GetBytes(uint32_t reader) const;
  uint64_t GetBudgetBytes() const { return mBands.GetBudgetBytes(); }
  // The blocks of its readers' bands decoded so far, where they were decoded.
  kxImageSource::cDecodeCounts& GetDecodeCounts() { return mDecodeCounts; }
  const kxImageSource::cDecodeCounts& GetDecodeCounts() const { return mDecodeCounts; }

  // The most the cache holds at once when no band exceeds `bandBytes`: the
  // budget (or one larger band) and the band being decoded.
  uint64_t GetMemoryBound(uint64_t bandBytes) const;

private:
  // Keeps the memory of a band given up for TakeSpare.
  void Spare(std::unique_ptr<cBand> band);
  // Frees spares beyond the budget or the count, all but one.
  void TrimSpares();

  uint32_t mReaders = 0;
  // Bands given up go to the spares.
  kxLruCache<cKey, std::unique_ptr<cBand>> mBands;
  // Evicted bands whose memory is kept for the next ones.
  std::vector<std::unique_ptr<cBand>> mSpares;
  uint64_t mSpareBytes = 0;
  kxImageSource::cDecodeCounts mDecodeCounts{0, 0, "compressed strips and tiles"};
};
