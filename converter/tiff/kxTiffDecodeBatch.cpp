#include "kxTiffDecodeBatch.h"

#include <algorithm>
#include <cstring>

kxTiffDecodeBatch::kxTiffDecodeBatch(uint64_t limitBytes) : mLimitBytes(limitBytes)
{
}

bool kxTiffDecodeBatch::Has(kxTiffBandCache& cache, const kxTiffBandCache::cKey& key)
{
  return mPlanned.count({&cache, key}) != 0 || cache.Find(key) != nullptr;
}

bool kxTiffDecodeBatch::Fits(uint64_t bytes, std::size_t bands) const
{
  // Half the cache's bytes and half its bands: the batch's bands are all
  // still kept when the reads come to them.
  return mBytes + bytes <= mLimitBytes && mBands + bands <= kxTiffBandCache::kMaxBands / 2;
}

void kxTiffDecodeBatch::Reserve(kxTiffBandCache& cache, uint64_t bytes, std::size_t bands)
{
  std::pair<uint64_t, std::size_t>& reserved = mReserved[&cache];
  reserved.first += bytes;
  reserved.second += bands;
  cache.MakeRoom(reserved.first, reserved.second);
}

void kxTiffDecodeBatch::Add(cJob job)
{
  mBytes += job.GetStoredBytes() + (job.mDirect ? 0 : job.mBand->mRowBytes * job.mBand->mRows) +
            (job.mTiled ? job.mBlock.GetBytes() : 0);
  mBands += job.mDirect ? 1 : 2;
  mPlanned.insert({job.mCache, job.mKey});
  mJobs.push_back(std::move(job));
}

void kxTiffDecodeBatch::Decode(cJob& job)
{
  // The memory was reserved on the planning thread; it is sized here, so
  // that the workers, not the reading thread, fill and fault in its pages.
  job.mStored.resize(job.GetStoredBytes());
  if (!job.mDirect)
    job.mBand->mData.resize(job.mBand->mRowBytes * job.mBand->mRows);
  // Pieces that do not read whole fail here: the file was cut short since
  // it was described.
  uint64_t at = 0;
  for (const cJob::cPiece& piece : job.mPieces)
  {
    if (job.mFile->Read(piece.mOffset, job.mStored.data() + at, piece.mBytes) !=
        static_cast<int64_t>(piece.mBytes))
      return;
    at += piece.mBytes;
  }
  kxTiffBandCache::cBand& band = *job.mBand;
  const kxTiffBlockDecoder::cLayout& block = job.mBlock;
  uint8_t* const rows = job.mDirect ? job.mDirect : band.mData.data();
  if (!job.mTiled)
  {
    job.mDecoded = kxTiffBlockDecoder::Decode(block, job.mStored.data(), job.mStored.size(), rows);
    return;
  }
  // Tiles decode whole and overhang the image on the right and at the bottom.
  thread_local std::vector<uint8_t> tile;
  tile.resize(block.GetBytes());
  const uint64_t tileRowBytes = block.GetRowBytes();
  const uint8_t* piece = job.mStored.data();
  for (std::size_t k = 0; k < job.mPieces.size(); ++k)
  {
    if (!kxTiffBlockDecoder::Decode(block, piece, job.mPieces[k].mBytes, tile.data()))
      return;
    piece += job.mPieces[k].mBytes;
    const uint64_t column = k * tileRowBytes;
    const uint64_t copy = std::min(tileRowBytes, band.mRowBytes - column);
    for (uint64_t r = 0; r < band.mRows; ++r)
      std::memcpy(rows + r * band.mRowBytes + column, tile.data() + r * tileRowBytes, copy);
  }
  job.mDecoded = true;
}

void kxTiffDecodeBatch::Run(const kxImageSource::cRunner& run)
{
  if (mJobs.empty())
    return;
  // A band decodes into the memory of a band its cache evicted, when there
  // is one, whose pages are mapped already. Bands are made on this thread:
  // made on the workers, each worker's malloc arena would keep freed bands
  // of its own, and the process would hold several caches' worth.
  for (cJob& job : mJobs)
  {
    if (job.mDirect)
      continue;
    std::unique_ptr<kxTiffBandCache::cBand> band = job.mCache->TakeSpare();
    band->mFirstRow = job.mBand->mFirstRow;
    band->mRows = job.mBand->mRows;
    band->mRowBytes = job.mBand->mRowBytes;
    band->mSamples = job.mBand->mSamples;
    band->mData.clear();
    band->mData.reserve(band->mRowBytes * band->mRows);
    job.mBand = std::move(band);
  }
  run(mJobs.size(), [this](std::size_t index) { Decode(mJobs[index]); });
  for (cJob& job : mJobs)
  {
    if (job.mDecoded)
      job.mCache->GetDecodeCounts().mOnWorkers += job.mPieces.size();
    if (job.mDecoded && job.mDirect)
      std::memset(job.mDoneRows, 1, job.mBand->mRows);
    else if (job.mDecoded)
      job.mCache->Insert(job.mKey, std::move(job.mBand));
    auto spare = std::make_unique<kxTiffBandCache::cBand>();
    spare->mData = std::move(job.mStored);
    job.mCache->GiveBack(std::move(spare));
  }
  mJobs.clear();
  mPlanned.clear();
  mReserved.clear();
  mBytes = 0;
  mBands = 0;
}

void kxTiffDecodeBatch::ReadInBatches(
  const std::vector<kxImageSource::cRowRead>& reads, const kxImageSource::cRunner& run,
  uint64_t limitBytes,
  const std::function<bool(const kxImageSource::cRowRead&, kxTiffDecodeBatch&)>& plan,
  const std::function<void(const kxImageSource::cRowRead&)>& read)
{
  std::size_t start = 0;
  while (start < reads.size())
  {
    std::size_t end = start;
    if (run)
    {
      kxTiffDecodeBatch batch(limitBytes);
      while (end < reads.size() && plan(reads[end], batch))
        ++end;
      batch.Run(run);
    }
    end = std::max(end, start + 1);
    for (std::size_t k = start; k < end; ++k)
      read(reads[k]);
    start = end;
  }
}
