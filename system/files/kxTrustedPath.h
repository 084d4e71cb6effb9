#pragma once

#include <string>

#include <sys/types.h>

#include "kxString.h"

// Files and folders whose content steers the program, such as its settings:
// whoever can change them can make the program run a command of theirs. They
// are trusted only when nobody but this user and root can have written them,
// and the program makes them writable by nobody else, whatever the umask.
// Paths are native (kxFileTools::ToFilesystemPath).
class kxTrustedPath
{
public:
  kxTrustedPath() = delete;

  // Whether the entry (links followed) belongs to this user or root and
  // neither others nor a group other than the owner's private one may write
  // it: the group named after the owner, the owner's primary group, listing
  // nobody else and the primary group of no other account. A missing entry
  // holds nothing and is trusted. `reason` tells why not, as
  // "<path> <reason>" reads.
  static bool IsTrusted(const std::string& nativePath, kxString& reason);
  // Makes the folder and its missing parents, each with `mode` at most (the
  // umask may take more away); false unless a folder is there then.
  static bool MakeFolders(const std::string& nativePath, mode_t mode);
  // Makes the file, empty, with `mode` at most when nothing of that name
  // exists; false unless a regular file is there then.
  static bool MakeFile(const std::string& nativePath, mode_t mode);
};
