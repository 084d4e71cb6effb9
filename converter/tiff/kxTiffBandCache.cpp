/*
 * Keeps decoded bands in a least-recently-used cache and recycles the buffers it gives up. Evicted
 * bands reach Spare through the callback set in the constructor, TakeSpare hands them out again,
 * and Insert takes them back filled. Spare does not trim, so its callers do that once mBands has
 * settled.
 */
#include "kxTiffBandCache.h"

#include <algorithm>

kxTiffBandCache::kxTiffBandCache(uint64_t budgetBytes)
  : mBands(budgetBytes, kMaxBands, [this](std::unique_ptr<cBand>&& band) { Spare(std::move(band)); })
{
}

uint32_t kxTiffBandCache::AddReader()
{
  return mReaders++;
}

const kxTiffBandCache::cBand* kxTiffBandCache::Find(const cKey& key)
{
  const std::unique_ptr<cBand>* band = mBands.Find(key);
  return band ? band->get() : nullptr;
}

std::unique_ptr<kxTiffBandCache::cBand> kxTiffBandCache::TakeSpare()
{
  if (mSpares.empty())
    return std::make_unique<cBand>();
  std::unique_ptr<cBand> spare = std::move(mSpares.back());
  mSpares.pop_back();
  mSpareBytes -= spare->mData.capacity();
  return spare;
}

void kxTiffBandCache::GiveBack(std::unique_ptr<cBand> band)
{
  Spare(std::move(band));
  TrimSpares();
}

void kxTiffBandCache::Spare(std::unique_ptr<cBand> band)
{
  // Spares count by capacity, the memory they really hold, while Insert charges kept bands by
  // size.
  mSpareBytes += band->mData.capacity();
  mSpares.push_back(std::move(band));
}

void kxTiffBandCache::TrimSpares()
{
  // Frees the oldest spares first, as TakeSpare reuses the newest. With 250 bands kept and 10
  // spares, at least four spares go to get back to 256.
  while (mSpares.size() > 1 && (mBands.GetBytes() + mSpareBytes > mBands.GetBudgetBytes() ||
                                mBands.GetSize() + mSpares.size() > kMaxBands))
  {
    mSpareBytes -= mSpares.front()->mData.capacity();
    mSpares.erase(mSpares.begin());
  }
}

const kxTiffBandCache::cBand& kxTiffBandCache::Insert(const cKey& key, std::unique_ptr<cBand> band)
{
  // Read before the move below empties `band`.
  const uint64_t bytes = band->mData.size();
  const cBand& kept = *mBands.Insert(key, std::move(band), bytes);
  TrimSpares();
  return kept;
}

void kxTiffBandCache::MakeRoom(uint64_t bytes, std::size_t bands)
{
  mBands.MakeRoom(bytes, bands);
  TrimSpares();
}

void kxTiffBandCache::Drop(uint32_t reader)
{
  // One band stays as a spare, so that the next reader decodes into memory
  // that is already mapped.
  const std::size_t spares = std::max<std::size_t>(mSpares.size(), 1);
  mBands.EraseIf(
    [reader](const cKey& key, const std::unique_ptr<cBand>&) { return std::get<0>(key) == reader; });
  // Pops from the back, where newly given up bands are added, so earlier spares stay.
  while (mSpares.size() > spares)
  {
    mSpareBytes -= mSpares.back()->mData.capacity();
    mSpares.pop_back();
  }
}

uint64_t kxTiffBandCache::GetBytes(uint32_t reader) const
{
  return mBands.GetBytesIf(
    [reader](const cKey& key, const std::unique_ptr<cBand>&) { return std::get<0>(key) == reader; });
}

uint64_t kxTiffBandCache::GetMemoryBound(uint64_t bandBytes) const
{
  // With a 64 MiB budget, 10 MiB bands give 74 MiB and 100 MiB bands give 200 MiB.
  return std::max(mBands.GetBudgetBytes(), bandBytes) + bandBytes;
}
