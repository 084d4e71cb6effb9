#pragma once

// A standard mutex held by an object with a virtual destructor, so that mutex
// objects can be shared and derived from. Locked like the standard mutex it
// holds, which also makes it usable with std::lock_guard, std::unique_lock and
// std::condition_variable_any.
template <class M>
class kxMutexBase
{
public:
  kxMutexBase() = default;
  kxMutexBase(const kxMutexBase&) = delete;
  kxMutexBase& operator=(const kxMutexBase&) = delete;
  virtual ~kxMutexBase() = default;

  void lock() { mMutex.lock(); }
  void unlock() { mMutex.unlock(); }
  bool try_lock() { return mMutex.try_lock(); }

private:
  M mMutex;
};
