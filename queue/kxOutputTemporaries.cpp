#include "kxOutputTemporaries.h"

#include <dirent.h>

#include "kxOutputPathParts.h"

namespace
{
const kxString kxPartMark = ".part-";

// The file name a temporary stands for; "" for any other name.
kxString kxOutputNameOf(const kxString& name)
{
  const size_t mark = name.rfind(kxPartMark);
  if (mark == kxString::npos || mark == 0)
    return "";
  const kxString digits = name.substr(mark + kxPartMark.size());
  if (digits.empty() || digits.find_first_not_of("0123456789") != kxString::npos)
    return "";
  return name.substr(0, mark);
}
} // namespace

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
        const kxString name = kxOutputNameOf(entry->d_name);
        if (!name.empty())
          names.insert(name);
      }
      ::closedir(directory);
    }
    found = mFolders.emplace(folder, std::move(names)).first;
  }
  return found->second.count(kxNameOf(output)) != 0;
}
