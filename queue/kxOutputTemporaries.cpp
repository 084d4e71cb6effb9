#include "kxOutputTemporaries.h"

#include <fcntl.h>

#include "kxOutputPathParts.h"
#include "kxTemporaryOutputPath.h"
#include "kxVisitFolderEntries.h"

bool kxOutputTemporaries::HasTemporaryOf(const kxString& output)
{
  const kxOutputPathParts parts = kxOutputPathParts::Split(output);
  const kxString& folder = parts.mFolder;
  auto found = mFolders.find(folder);
  if (found == mFolders.end())
  {
    std::set<kxString> names;
    kxVisitFolderEntries(
      AT_FDCWD, folder.c_str(), [&](int listed, const char* entry, const kxString& name) {
        if (!name.empty() && kxGetTemporaryState(listed, entry) != kxTemporaryState::LeftOver)
          names.insert(name);
      });
    found = mFolders.emplace(folder, std::move(names)).first;
  }
  return found->second.count(parts.mName) != 0;
}
