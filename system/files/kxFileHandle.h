#pragma once

#include <cstdint>

#include "kxString.h"

// A hold on a target file that other threads and processes respect: Acquire
// takes it, Release gives it up.
class kxFileHandle
{
public:
  enum cMode : int32_t
  {
    WriteLock = 0,
    ReadLock = 1
  };

  // `path` is kept in native form.
  // Explicit: a braced path and mode is a lock entry, never a handle.
  explicit kxFileHandle(const kxString& path, int32_t mode);
  kxFileHandle(const kxFileHandle&) = delete;
  kxFileHandle& operator=(const kxFileHandle&) = delete;
  virtual ~kxFileHandle();

  virtual void Acquire() = 0;
  virtual void Release() = 0;

  const kxString& GetPath() const;
  int32_t GetMode() const;

protected:
  bool mAcquired = false;
  kxString mPath;
  int32_t mMode;
};
