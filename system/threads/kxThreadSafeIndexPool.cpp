/*
 * Indices below the current size are either free or leased; the free ones sit in a list with a
 * lookup table beside it. Acquiring takes a free index or grows the size, and wraps the index in a
 * shared lease whose destructor calls Release. One mutex guards all of this, and one condition
 * serves callers waiting for any index, for a particular index or for a shrink to complete.
 */
#include "kxThreadSafeIndexPool.h"

#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>

#include "kxMutex.h"

namespace
{
// The free indices: a list with the most recently freed first, and a table
// from index to its list node (the list's end for an index that is not free),
// so that any index can be tested and taken in constant time.
class cFreeIndices
{
public:
  cFreeIndices() = default;
  // A copied table would hold iterators into the other object's list.
  cFreeIndices(const cFreeIndices&) = delete;
  cFreeIndices& operator=(const cFreeIndices&) = delete;

  bool IsFree(uint64_t index) const
  {
    return index < mPositions.size() && mPositions[index] != mList.end();
  }

  void Add(uint64_t index)
  {
    // A second node for the same index would let it be leased twice.
    if (IsFree(index))
      return;
    if (index >= mPositions.size())
      mPositions.resize(index + 1, mList.end());
    // New entries go to the front and TakeOldest reads the back. Growing from 0 to 3 gives the
    // list 2, 1, 0, so index 0 is handed out first.
    mPositions[index] = mList.insert(mList.begin(), index);
  }

  bool Take(uint64_t index)
  {
    if (!IsFree(index))
      return false;
    mList.erase(mPositions[index]);
    mPositions[index] = mList.end();
    return true;
  }

  // The list must not be empty.
  uint64_t TakeOldest()
  {
    uint64_t index = mList.back();
    mList.pop_back();
    mPositions[index] = mList.end();
    return index;
  }

  bool IsEmpty() const { return mList.empty(); }
  uint64_t GetSize() const { return mList.size(); }

private:
  std::list<uint64_t> mList;
  std::deque<std::list<uint64_t>::iterator> mPositions;
};
} // namespace

class kxThreadSafeIndexPool::cImpl
{
public:
  explicit cImpl(uint64_t size) { Grow(size); }

  std::shared_ptr<cLock> Acquire(uint64_t maximum)
  {
    std::unique_lock<kxMutex> lock(mMutex);
    for (;;)
    {
      if (!mFree.IsEmpty())
        return MakeLock(mFree.TakeOldest());
      // The maximum limits growth only. With size 2 and both indices leased, a maximum of 3 yields
      // index 2, while a maximum of 2 waits for a release.
      if (maximum > mSize || mSize == 0)
        return MakeLock(mSize++);
      mCondition.wait(lock);
    }
  }

  std::shared_ptr<cLock> AcquireAt(uint64_t index)
  {
    std::unique_lock<kxMutex> lock(mMutex);
    if (index < mSize)
    {
      mCondition.wait(lock, [&] { return mFree.IsFree(index); });
      mFree.Take(index);
    }
    else
    {
      // For index 5 and size 2 this frees 2, 3 and 4, then the size becomes 6 with 5 leased
      // directly, without passing through the free list.
      Grow(index);
      mSize = index + 1;
    }
    return MakeLock(index);
  }

  void Release(uint64_t index)
  {
    std::lock_guard<kxMutex> lock(mMutex);
    mFree.Add(index);
    // Waiters may want different indices, so waking just one could pick a waiter that this index
    // does not help.
    mCondition.notify_all();
  }

  void Resize(uint64_t size)
  {
    std::unique_lock<kxMutex> lock(mMutex);
    if (mSize < size)
    {
      Grow(size);
      return;
    }
    // mSize is read anew on every step: indices handed out while we wait are
    // dropped as well.
    for (uint64_t index = size; index < mSize; ++index)
    {
      // Taking each index as it comes free keeps it from being leased again while later ones are
      // awaited. Shrinking from 4 to 2 with 3 leased takes 2, then sleeps until 3 returns.
      mCondition.wait(lock, [&] { return mFree.IsFree(index); });
      mFree.Take(index);
    }
    mSize = size;
  }

  uint64_t GetNumberOfFree()
  {
    std::lock_guard<kxMutex> lock(mMutex);
    return mFree.GetSize();
  }

private:
  // Caller holds the mutex.
  void Grow(uint64_t size)
  {
    for (; mSize < size; ++mSize)
      mFree.Add(mSize);
  }

  std::shared_ptr<cLock> MakeLock(uint64_t index)
  {
    // The lease's constructor is private and open to this class as a friend, which
    // std::make_shared could not use.
    return std::shared_ptr<cLock>(new cLock(this, index));
  }

  uint64_t mSize = 0;
  cFreeIndices mFree;
  kxMutex mMutex;
  std::condition_variable_any mCondition;
};

kxThreadSafeIndexPool::cLock::cLock(cImpl* pool, uint64_t index) : mPool(pool), mIndex(index)
{
}

kxThreadSafeIndexPool::cLock::~cLock()
{
  mPool->Release(mIndex);
}

uint64_t kxThreadSafeIndexPool::cLock::GetIndex() const
{
  return mIndex;
}

kxThreadSafeIndexPool::kxThreadSafeIndexPool(uint64_t size)
  : mImpl(new cImpl(size), [](cImpl* impl) { delete impl; })
{
}

kxThreadSafeIndexPool::~kxThreadSafeIndexPool() = default;

std::shared_ptr<kxThreadSafeIndexPool::cLock> kxThreadSafeIndexPool::AcquireLock(uint64_t maximum)
{
  return mImpl->Acquire(maximum);
}

std::shared_ptr<kxThreadSafeIndexPool::cLock> kxThreadSafeIndexPool::AcquireLockAt(uint64_t index)
{
  return mImpl->AcquireAt(index);
}

void kxThreadSafeIndexPool::Resize(uint64_t size)
{
  mImpl->Resize(size);
}

uint64_t kxThreadSafeIndexPool::GetNumberOfFree() const
{
  return mImpl->GetNumberOfFree();
}
