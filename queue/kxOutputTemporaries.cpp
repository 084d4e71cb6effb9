#include "kxOutputTemporaries.h"

#include <dirent.h>

#include "kxOutputPathParts.h"
#include "kxTemporaryOutputPath.h"

bool kxOutputTemporaries::HasTemporaryOf(const kxString& output)
{
  const kxString folder = kxFolderOf(output);
  auto found = mFolders.find(folder);
  if (found == mFolders.end())
  {
    std::set<kxString> names;
    if (DIR* directory = ::opendir(folder.c_str()))
    {
      while (const dirent* entry = ::readdir(directory))
      {
        const kxString name = kxGetOutputNameOfTemporary(entry->d_name);
        if (!name.empty())
          names.insert(name);
      }
      ::closedir(directory);
    }
    found = mFolders.emplace(folder, std::move(names)).first;
  }
  return found->second.count(kxNameOf(output)) != 0;
}
