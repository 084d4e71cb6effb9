#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <list>
#include <map>
#include <utility>

// Decoded blocks kept within a budget of bytes (and of entries, where one is
// given), the least recently used given up first. A value larger than the
// whole budget is still kept, alone. The readers' caches of decoded blocks
// share this policy; each keeps its own budget, which its source's
// GetReadMemoryBound counts.
template <typename TKey, typename TValue>
class kxLruCache
{
public:
  // Receives each value given up, so that its memory may serve the next.
  using cGiveUp = std::function<void(TValue&& value)>;

  explicit kxLruCache(uint64_t budgetBytes = 0, std::size_t maxEntries = SIZE_MAX, cGiveUp giveUp = {})
    : mBudgetBytes(budgetBytes), mMaxEntries(maxEntries), mGiveUp(std::move(giveUp))
  {
  }

  // The value of `key`, now the most recently used; null when not kept.
  TValue* Find(const TKey& key)
  {
    auto found = mIndex.find(key);
    if (found == mIndex.end())
      return nullptr;
    mEntries.splice(mEntries.begin(), mEntries, found->second);
    return &mEntries.front().mValue;
  }

  // Whether `key` is kept; no use of it.
  bool Contains(const TKey& key) const { return mIndex.count(key) > 0; }

  // Keeps `value`, `bytes` large, under `key` as the most recently used,
  // giving up the value kept under it before, and gives up the least
  // recently used beyond the budget.
  TValue& Insert(const TKey& key, TValue value, uint64_t bytes)
  {
    auto kept = mIndex.find(key);
    if (kept != mIndex.end())
      GiveUp(kept->second);
    mEntries.push_front({key, std::move(value), bytes});
    mIndex.emplace(key, mEntries.begin());
    mBytes += bytes;
    while (mEntries.size() > 1 && (mBytes > mBudgetBytes || mEntries.size() > mMaxEntries))
      GiveUp(std::prev(mEntries.end()));
    return mEntries.front().mValue;
  }

  // Gives up the least recently used until `bytes` and `entries` more fit.
  void MakeRoom(uint64_t bytes, std::size_t entries = 0)
  {
    while (!mEntries.empty() &&
           (mBytes + bytes > mBudgetBytes || mEntries.size() + entries > mMaxEntries))
      GiveUp(std::prev(mEntries.end()));
  }

  // Gives up every value for which drop(key, value) holds.
  template <typename TPredicate>
  void EraseIf(TPredicate drop)
  {
    for (auto entry = mEntries.begin(); entry != mEntries.end();)
      entry = drop(entry->mKey, entry->mValue) ? GiveUp(entry) : std::next(entry);
  }

  // Bytes of the values for which matches(key, value) holds.
  template <typename TPredicate>
  uint64_t GetBytesIf(TPredicate matches) const
  {
    uint64_t bytes = 0;
    for (const cEntry& entry : mEntries)
      if (matches(entry.mKey, entry.mValue))
        bytes += entry.mBytes;
    return bytes;
  }

  uint64_t GetBytes() const { return mBytes; }
  std::size_t GetSize() const { return mEntries.size(); }
  uint64_t GetBudgetBytes() const { return mBudgetBytes; }

private:
  struct cEntry
  {
    TKey mKey;
    TValue mValue;
    uint64_t mBytes = 0;
  };
  using cEntries = std::list<cEntry>;

  typename cEntries::iterator GiveUp(typename cEntries::iterator entry)
  {
    mIndex.erase(entry->mKey);
    mBytes -= entry->mBytes;
    if (mGiveUp)
      mGiveUp(std::move(entry->mValue));
    return mEntries.erase(entry);
  }

  uint64_t mBudgetBytes;
  std::size_t mMaxEntries;
  cGiveUp mGiveUp;
  // Most recently used first.
  cEntries mEntries;
  std::map<TKey, typename cEntries::iterator> mIndex;
  uint64_t mBytes = 0;
};
