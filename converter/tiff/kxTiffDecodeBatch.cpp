#include "kxTiffDecodeBatch.h"

#include <algorithm>
#include <cstring>
#include <map>

kxTiffDecodeBatch::kxTiffDecodeBatch(uint64_t limitBytes) : mLimitBytes(limitBytes)
{
}

bool kxTiffDecodeBatch::Has(kxTiffBandCache& cache, const kxTiffBandCache::cKey& key)
{
  return mPlanned.count({&cache, key}) != 0 || cache.Find(key) != nullptr;
}

bool kxTiffDecodeBatch::Fits(uint64_t bytes, std::size_t bands) const
{
  // Half the cache's bands, like half its bytes: the batch's bands are all
  // still kept when the reads come to them.
  return mBytes + bytes <= mLimitBytes && mJobs.size() + bands <= kxTiffBandCache::kMaxBands / 2;
}

void kxTiffDecodeBatch::Add(cJob job)
{
  for (const std::vector<uint8_t>& stored : job.mStored)
    mBytes += stored.size();
  mBytes += job.mBand->mRowBytes * job.mBand->mRows;
  mPlanned.insert({job.mCache, job.mKey});
  mJobs.push_back(std::move(job));
}

void kxTiffDecodeBatch::Decode(cJob& job)
{
  kxTiffBandCache::cBand& band = *job.mBand;
  const kxTiffBlockDecoder::cLayout& block = job.mBlock;
  if (!job.mTiled)
  {
    job.mDecoded =
      kxTiffBlockDecoder::Decode(block, job.mStored[0].data(), job.mStored[0].size(), band.mData.data());
    return;
  }
  // Tiles decode whole and overhang the image on the right and at the bottom.
  std::vector<uint8_t> tile(block.GetBytes());
  const uint64_t tileRowBytes = block.GetRowBytes();
  for (std::size_t k = 0; k < job.mStored.size(); ++k)
  {
    if (!kxTiffBlockDecoder::Decode(block, job.mStored[k].data(), job.mStored[k].size(), tile.data()))
      return;
    const uint64_t column = k * tileRowBytes;
    const uint64_t copy = std::min(tileRowBytes, band.mRowBytes - column);
    for (uint64_t r = 0; r < band.mRows; ++r)
      std::memcpy(band.mData.data() + r * band.mRowBytes + column, tile.data() + r * tileRowBytes, copy);
  }
  job.mDecoded = true;
}

void kxTiffDecodeBatch::Run(const kxImageSource::cRunner& run)
{
  if (mJobs.empty())
    return;
  // The bands decode into memory that the caches give up for them, most
  // often a band just evicted, whose pages are mapped already.
  std::map<kxTiffBandCache*, uint64_t> pending;
  for (cJob& job : mJobs)
  {
    const uint64_t bytes = job.mBand->mRowBytes * job.mBand->mRows;
    job.mCache->MakeRoom(pending[job.mCache] += bytes);
    std::unique_ptr<kxTiffBandCache::cBand> band = job.mCache->TakeSpare();
    band->mFirstRow = job.mBand->mFirstRow;
    band->mRows = job.mBand->mRows;
    band->mRowBytes = job.mBand->mRowBytes;
    band->mSamples = job.mBand->mSamples;
    band->mData.resize(bytes);
    job.mBand = std::move(band);
  }
  run(mJobs.size(), [this](std::size_t index) { Decode(mJobs[index]); });
  for (cJob& job : mJobs)
    if (job.mDecoded)
      job.mCache->Insert(job.mKey, std::move(job.mBand));
  mJobs.clear();
  mPlanned.clear();
  mBytes = 0;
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
