#pragma once

#include <functional>
#include <string>

// Calls `visit(listed, entry, outputName)` for each entry of the folder that
// `path` names from the folder open as `base` (as openat takes them), with
// the entry's kxGetOutputNameOfTemporary ("" for no temporary) and `listed`,
// the folder's handle while it is listed, for kxGetTemporaryState and
// kxRemoveLeftOverTemporary. A folder that cannot be listed has no entries.
void kxVisitFolderEntries(
  int base, const char* path,
  const std::function<void(int listed, const char* entry, const std::string& outputName)>& visit);
