#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "kxImageSource.h"
#include "kxTiffBandCache.h"
#include "kxTiffBlockDecoder.h"
#include "kxTiffFile.h"
#include "kxUninitialisedAllocator.h"

// Bands of one or more TIFF readers to decode side by side: the reading
// thread plans them, the runner's threads read their stored bytes and
// decode them, and the decoded bands go into their readers' caches, where
// the reads that follow find them. Stored and decoded bytes together stay
// within a limit, and so do the bands, so that none is evicted before it
// is read; the caches give up room for them first, so that a cache and its
// batch together hold no more than the cache's budget.
class kxTiffDecodeBatch
{
public:
  // One band: its strip, or its row of tiles, each as stored.
  struct cJob
  {
    // A strip or tile as stored.
    struct cPiece
    {
      uint64_t mOffset = 0;
      uint64_t mBytes = 0;
    };

    kxTiffBandCache* mCache = nullptr;
    kxTiffBandCache::cKey mKey;
    kxTiffBlockDecoder::cLayout mBlock;
    // The file's bytes, read on the thread that decodes them, and the
    // band's strip or its tiles left to right.
    std::shared_ptr<const kxTiffFile::cBytes> mFile;
    std::vector<cPiece> mPieces;
    // The pieces back to back once read: the memory of a spare band of
    // the cache, reserved when planned, sized where it is read and given
    // back once decoded.
    kxUninitialisedBytes mStored;
    // The band as the cache keeps it; its rows and row bytes are set when
    // planned, its data reserved before the batch runs and sized and set
    // when decoded.
    std::unique_ptr<kxTiffBandCache::cBand> mBand;
    // Where the band's rows go instead of the cache, when the caller's rows
    // take them as they are (one sample of the target's type); each decoded
    // row then sets its mark in mDoneRows.
    uint8_t* mDirect = nullptr;
    uint8_t* mDoneRows = nullptr;
    bool mTiled = false;
    bool mDecoded = false;

    // The pieces' bytes together.
    uint64_t GetStoredBytes() const
    {
      uint64_t bytes = 0;
      for (const cPiece& piece : mPieces)
        bytes += piece.mBytes;
      return bytes;
    }
  };

  // `limitBytes` bounds the stored and decoded bytes of the batch.
  explicit kxTiffDecodeBatch(uint64_t limitBytes);

  // Whether `key` of `cache` is decoded already or planned in the batch.
  bool Has(kxTiffBandCache& cache, const kxTiffBandCache::cKey& key);
  // Whether jobs of `bytes` stored and decoded bytes that take `bands` of
  // the cache's bands more still fit.
  bool Fits(uint64_t bytes, std::size_t bands) const;
  // Has `cache` give up room for `bytes` of the batch in `bands` bands (a
  // job takes two, its stored bytes and the band it decodes into, or one
  // when it decodes straight into its target), before they are read.
  void Reserve(kxTiffBandCache& cache, uint64_t bytes, std::size_t bands);
  void Add(cJob job);

  // Reads and decodes every job on `run`'s threads and hands the bands that
  // decoded to their caches, counting their blocks in the caches' decode
  // counts; a band that cannot be read or does not decode is left to its
  // reader, whose own decoding then names the damage (and counts it).
  void Run(const kxImageSource::cRunner& run);

  // Reads `reads` in order, each batch of them once their bands are decoded
  // on `run` (one after another, decoding as they go, without a runner):
  // `plan` plans a read into a batch of `limitBytes`, false when it does not
  // fit; `read` reads one. A read too large for a batch alone decodes as it
  // is read.
  static void ReadInBatches(
    const std::vector<kxImageSource::cRowRead>& reads, const kxImageSource::cRunner& run,
    uint64_t limitBytes,
    const std::function<bool(const kxImageSource::cRowRead&, kxTiffDecodeBatch&)>& plan,
    const std::function<void(const kxImageSource::cRowRead&)>& read);

  // What a batch holds at most for a cache of `budgetBytes`.
  static uint64_t GetLimitBytes(uint64_t budgetBytes) { return budgetBytes / 2; }

private:
  static void Decode(cJob& job);

  uint64_t mLimitBytes;
  uint64_t mBytes = 0;
  // The cache's bands the jobs take: two for a band that goes into the
  // cache (its stored bytes and the band), one for a band decoded straight
  // into its target.
  std::size_t mBands = 0;
  std::vector<cJob> mJobs;
  std::set<std::pair<kxTiffBandCache*, kxTiffBandCache::cKey>> mPlanned;
  std::map<kxTiffBandCache*, std::pair<uint64_t, std::size_t>> mReserved;
};
