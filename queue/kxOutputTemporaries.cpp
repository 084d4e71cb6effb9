#include "kxOutputTemporaries.h"

#include <dirent.h>

#include <cstdlib>

#include "kxOutputPathParts.h"
#include "kxTemporaryOutputPath.h"

namespace
{
const char* const kxPartMark = ".part-";

// The process id a temporary's name ends with; -1 for any other name.
int64_t kxTemporaryProcessId(const kxString& name)
{
  const size_t mark = name.rfind(kxPartMark);
  if (mark == kxString::npos)
    return -1;
  const kxString digits = name.substr(mark + 6);
  if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != kxString::npos)
    return -1;
  return std::strtoll(digits.c_str(), nullptr, 10);
}
} // namespace

bool kxOutputTemporaries::HasTemporaryOf(const kxString& output)
{
  const kxString folder = kxFolderOf(output);
  auto found = mFolders.find(folder);
  if (found == mFolders.end())
  {
    std::vector<std::pair<kxString, int64_t>> temporaries;
    if (DIR* directory = ::opendir(folder.c_str()))
    {
      while (const dirent* entry = ::readdir(directory))
      {
        const int64_t processId = kxTemporaryProcessId(entry->d_name);
        if (processId >= 0)
          temporaries.emplace_back(entry->d_name, processId);
      }
      ::closedir(directory);
    }
    found = mFolders.emplace(folder, std::move(temporaries)).first;
  }
  // Compared through the shared rule, so that a temporary whose name was
  // shortened to fit is found too.
  for (const auto& [name, processId] : found->second)
    if (kxNameOf(kxGetTemporaryOutputPath(output, processId)) == name)
      return true;
  return false;
}
