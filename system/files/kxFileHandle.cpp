/*
 * Keeps the native path and the mode for derived locks, which do the acquiring and releasing
 * themselves.
 */
#include "kxFileHandle.h"

#include "kxFileTools.h"

kxFileHandle::kxFileHandle(const kxString& path, int32_t mode)
  : mPath(kxFileTools::ToNativePath(path)), mMode(mode)
{
}

kxFileHandle::~kxFileHandle() = default;

const kxString& kxFileHandle::GetPath() const
{
  return mPath;
}

int32_t kxFileHandle::GetMode() const
{
  return mMode;
}
