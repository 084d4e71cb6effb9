#include "kxOutputTemporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "kxOutputPathParts.h"
#include "kxTemporaryOutputPath.h"

bool kxOutputTemporaries::HasTemporaryOf(const kxString& output)
{
  const kxOutputPathParts parts = kxOutputPathParts::Split(output);
  const kxString& folder = parts.mFolder;
  auto found = mFolders.find(folder);
  if (found == mFolders.end())
  {
    std::set<kxString> names;
    const int listed = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DIR* directory = listed < 0 ? nullptr : ::fdopendir(listed))
    {
      while (const dirent* entry = ::readdir(directory))
      {
        const kxString name = kxGetOutputNameOfTemporary(entry->d_name);
        if (!name.empty() && !kxIsLeftOverTemporary(listed, entry->d_name))
          names.insert(name);
      }
      ::closedir(directory);
    }
    else if (listed >= 0)
      ::close(listed);
    found = mFolders.emplace(folder, std::move(names)).first;
  }
  return found->second.count(parts.mName) != 0;
}
