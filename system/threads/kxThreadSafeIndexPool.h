#pragma once

#include <cstdint>
#include <memory>

// Hands out small integer indices, reusing released ones oldest-released
// first, and blocks while a maximum is reached. Every lease must be released
// before the pool is destroyed.
class kxThreadSafeIndexPool
{
public:
  class cImpl;

  // The lease of one index; the index goes back to the pool when the last
  // shared reference goes, on whatever thread that happens.
  class cLock
  {
  public:
    cLock(const cLock&) = delete;
    cLock& operator=(const cLock&) = delete;
    ~cLock();

    uint64_t GetIndex() const;

  private:
    friend class cImpl;
    cLock(cImpl* pool, uint64_t index);

    cImpl* mPool;
    uint64_t mIndex;
  };

  // Indices 0 to size - 1 exist and are free.
  explicit kxThreadSafeIndexPool(uint64_t size);
  kxThreadSafeIndexPool(const kxThreadSafeIndexPool&) = delete;
  kxThreadSafeIndexPool& operator=(const kxThreadSafeIndexPool&) = delete;
  ~kxThreadSafeIndexPool();

  // A free index, else a new one while the size is below `maximum` (index 0
  // is handed out even for maximum 0); waits while neither is available.
  std::shared_ptr<cLock> AcquireLock(uint64_t maximum);
  // Exactly `index`, waiting while it is leased; an index beyond the size
  // grows the pool, marking the indices in between free.
  std::shared_ptr<cLock> AcquireLockAt(uint64_t index);
  // Shrinking waits until every dropped index has been given back.
  void Resize(uint64_t size);
  uint64_t GetNumberOfFree() const;

private:
  std::unique_ptr<cImpl, void (*)(cImpl*)> mImpl;
};
