#include "kxOutputName.h"

#include <limits.h>
#include <stdlib.h>

#include <atomic>

#include "kxOutputPathParts.h"

namespace
{
bool kxRealPath(const kxString& folder, kxString& resolved)
{
  char buffer[PATH_MAX];
  if (!::realpath(folder.c_str(), buffer))
    return false;
  resolved = buffer;
  return true;
}

std::atomic<kxOutputName::cResolver> kxResolver{&kxRealPath};

// The real path of the deepest part of `folder` that resolves, with the
// pieces below it as spelled ("." and empty pieces dropped); `folder` itself
// when not even its first piece resolves.
kxString kxResolveFolder(const kxString& folder)
{
  const kxOutputName::cResolver resolve = kxResolver.load();
  kxString existing = folder;
  kxString below;
  for (;;)
  {
    kxString resolved;
    if (resolve(existing, resolved))
      return resolved == "/" && !below.empty() ? below : resolved + below;
    const kxOutputPathParts parts = kxOutputPathParts::Split(existing);
    const kxString& parent = parts.mFolder;
    if (parent == existing)
      return folder;
    const kxString& piece = parts.mName;
    if (!piece.empty() && piece != ".")
      below = "/" + piece + below;
    existing = parent;
  }
}
} // namespace

kxOutputName::kxOutputName(const kxString& path)
{
  const kxOutputPathParts parts = kxOutputPathParts::Split(path);
  const kxString folder = kxResolveFolder(parts.mFolder);
  mKey = folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + parts.mName;
}

void kxOutputName::SetResolver(cResolver resolver)
{
  kxResolver = resolver ? resolver : &kxRealPath;
}
