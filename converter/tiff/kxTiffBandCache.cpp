#include "kxTiffBandCache.h"

#include <algorithm>

kxTiffBandCache::kxTiffBandCache(uint64_t budgetBytes) : mBudgetBytes(budgetBytes)
{
}

uint32_t kxTiffBandCache::AddReader()
{
  return mReaders++;
}

const kxTiffBandCache::cBand* kxTiffBandCache::Find(const cKey& key)
{
  auto found = mIndex.find(key);
  if (found == mIndex.end())
    return nullptr;
  mBands.splice(mBands.begin(), mBands, found->second);
  return mBands.front().second.get();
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
  mSpareBytes += band->mData.capacity();
  mSpares.push_back(std::move(band));
  TrimSpares();
}

void kxTiffBandCache::TrimSpares()
{
  while (mSpares.size() > 1 &&
         (mBytes + mSpareBytes > mBudgetBytes || mBands.size() + mSpares.size() > kMaxBands))
  {
    mSpareBytes -= mSpares.front()->mData.capacity();
    mSpares.erase(mSpares.begin());
  }
}

const kxTiffBandCache::cBand& kxTiffBandCache::Insert(const cKey& key, std::unique_ptr<cBand> band)
{
  mBytes += band->mData.size();
  mBands.emplace_front(key, std::move(band));
  mIndex[key] = mBands.begin();
  while (mBands.size() > 1 && (mBytes > mBudgetBytes || mBands.size() > kMaxBands))
    Evict();
  TrimSpares();
  return *mBands.front().second;
}

void kxTiffBandCache::MakeRoom(uint64_t bytes, std::size_t bands)
{
  while (!mBands.empty() && (mBytes + bytes > mBudgetBytes || mBands.size() + bands > kMaxBands))
    Evict();
  TrimSpares();
}

void kxTiffBandCache::Evict()
{
  auto& oldest = mBands.back();
  mIndex.erase(oldest.first);
  mBytes -= oldest.second->mData.size();
  mSpareBytes += oldest.second->mData.capacity();
  mSpares.push_back(std::move(oldest.second));
  mBands.pop_back();
}

void kxTiffBandCache::Drop(uint32_t reader)
{
  const auto first = mIndex.lower_bound(cKey(reader, 0, 0, 0, 0));
  auto end = first;
  while (end != mIndex.end() && std::get<0>(end->first) == reader)
  {
    mBytes -= end->second->second->mData.size();
    // One band stays as a spare, so that the next reader decodes into
    // memory that is already mapped.
    if (mSpares.empty())
    {
      mSpareBytes += end->second->second->mData.capacity();
      mSpares.push_back(std::move(end->second->second));
    }
    mBands.erase(end->second);
    ++end;
  }
  mIndex.erase(first, end);
}

uint64_t kxTiffBandCache::GetBytes(uint32_t reader) const
{
  uint64_t bytes = 0;
  for (auto band = mIndex.lower_bound(cKey(reader, 0, 0, 0, 0));
       band != mIndex.end() && std::get<0>(band->first) == reader; ++band)
    bytes += band->second->second->mData.size();
  return bytes;
}

uint64_t kxTiffBandCache::GetMemoryBound(uint64_t bandBytes) const
{
  return std::max(mBudgetBytes, bandBytes) + bandBytes;
}
