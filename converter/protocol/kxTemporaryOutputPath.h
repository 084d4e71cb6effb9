#pragma once

#include <cstdint>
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
// What a temporary is to a conversion that wants its output name. Its
// writer holds a lock on it (kxLockTemporary) until it has its final name
// or is gone: an open-file-description lock, which process namespaces
// share and network file systems pass on, where the process id in the name
// says nothing beyond this host's namespace. The id stays for people.
enum class kxTemporaryState
{
  // Its lock is held, or it cannot be examined (a link, no regular file, a
  // file this user cannot read, a file system without locks): a conversion
  // to that name runs somewhere.
  Written,
  // This user's, and nobody holds its lock: the writer is gone, and the
  // next conversion to the name removes it.
  LeftOver,
  // Another user's, and nobody holds its lock: its writer is gone, but it
  // is not this user's to remove.
  LeftOverOfAnotherUser
};
// Takes the writer's lock on the temporary open as `file` (for writing),
// without waiting; false with errno set when it cannot.
bool kxLockTemporary(int file);
// The state of the temporary `name` (a name kxGetOutputNameOfTemporary
// reads) in the folder open as `folder`.
kxTemporaryState kxGetTemporaryState(int folder, const std::string& name);
// kxGetTemporaryState, and a LeftOver temporary is removed while its lock is
// taken, so that no writer can take it meanwhile.
kxTemporaryState kxRemoveLeftOverTemporary(int folder, const std::string& name);
