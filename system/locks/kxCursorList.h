#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// A list in insertion order walked by one pass at a time. The cursor names
// the next entry the pass handles; removing an entry anywhere keeps it on
// that same entry, so a pass neither skips nor repeats one. Takes no lock:
// its owner guards it.
template <class TEntry>
class kxCursorList
{
public:
  void Add(const TEntry& entry) { mEntries.push_back(entry); }

  // Removes the first entry equal to `entry`; false when there is none.
  bool Remove(const TEntry& entry)
  {
    auto found = std::find(mEntries.begin(), mEntries.end(), entry);
    if (found == mEntries.end())
      return false;
    if (static_cast<size_t>(found - mEntries.begin()) < mCursor)
      --mCursor;
    mEntries.erase(found);
    return true;
  }

  void Clear()
  {
    mEntries.clear();
    mCursor = 0;
  }

  bool IsEmpty() const { return mEntries.empty(); }
  size_t GetCount() const { return mEntries.size(); }
  const std::vector<TEntry>& GetEntries() const { return mEntries; }

  // Starts a pass at the first entry.
  void Rewind() { mCursor = 0; }
  // Whether the pass has an entry left.
  bool HasCurrent() const { return mCursor < mEntries.size(); }
  // Only while HasCurrent.
  const TEntry& GetCurrent() const { return mEntries[mCursor]; }
  void Advance() { ++mCursor; }
  // Removes the current entry; the cursor moves on to the one after it.
  void EraseCurrent() { mEntries.erase(mEntries.begin() + static_cast<std::ptrdiff_t>(mCursor)); }

private:
  std::vector<TEntry> mEntries;
  size_t mCursor = 0;
};
