/*
 * Lists a folder through one handle, which serves both readdir and the visitor's own calls on
 * entries.
 */
#include "kxVisitFolderEntries.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "kxTemporaryOutputPath.h"

void kxVisitFolderEntries(
  int base, const char* path,
  const std::function<void(int listed, const char* entry, const std::string& outputName)>& visit)
{
  const int listed = openat(base, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* entries = listed < 0 ? nullptr : fdopendir(listed);
  if (entries == nullptr)
  {
    if (listed >= 0)
      close(listed);
    return;
  }
  // "." and ".." are visited too, with an empty output name.
  while (const dirent* entry = readdir(entries))
    visit(listed, entry->d_name, kxGetOutputNameOfTemporary(entry->d_name));
  // Closes `listed` as well, which fdopendir took over.
  closedir(entries);
}
