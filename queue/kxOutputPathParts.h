#pragma once

#include "kxString.h"

// The folder and the file name of an output path, split at its last "/":
// a bare name lies in ".", a name right below the root in "/".

inline kxString kxFolderOf(const kxString& path)
{
  const size_t slash = path.rfind('/');
  if (slash == kxString::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

inline kxString kxNameOf(const kxString& path)
{
  const size_t slash = path.rfind('/');
  return slash == kxString::npos ? path : path.substr(slash + 1);
}
