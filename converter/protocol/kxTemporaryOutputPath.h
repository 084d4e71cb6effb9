#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The name a converter writes OUTPUT under until the file is complete:
// OUTPUT's file name + ".part-" + the writer's process id, in OUTPUT's folder.
// A file name that would exceed 255 bytes is shortened at a UTF-8 character
// boundary until it fits, so the temporary is always creatable where OUTPUT
// is. The queue computes the same name to remove a killed converter's leftover.
std::string kxGetTemporaryOutputPath(const std::string& outputPath, int64_t processId);
// The file name that a temporary's file name stands for: its name without
// ".part-" and the process id (cut short where the temporary's was); "" for
// a name that is no temporary's.
std::string kxGetOutputNameOfTemporary(const std::string& temporaryName);
// Whether the temporary `name` (a name kxGetOutputNameOfTemporary reads) in
// the folder open as `folder` was left behind by a writer that is gone, so
// that it holds no output name and may be removed: a regular file of this
// user whose process id names no running process, or names this process
// (which asks before it writes a temporary of its own). Any process with that
// id, converter or not, counts as the writer; a file of another user, a
// link, or one that cannot be examined is never left over.
bool kxIsLeftOverTemporary(int folder, const std::string& name);
// Calls `visit(listed, entry, outputName)` for each entry of the folder that
// `path` names from the folder open as `base` (as openat takes them), with
// the entry's kxGetOutputNameOfTemporary ("" for no temporary) and `listed`,
// the folder's handle while it is listed, for kxIsLeftOverTemporary and for
// removing the entry. A folder that cannot be listed has no entries.
void kxVisitFolderEntries(
  int base, const char* path,
  const std::function<void(int listed, const char* entry, const std::string& outputName)>& visit);
