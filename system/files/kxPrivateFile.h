#pragma once

#include <string>

#include <sys/stat.h>

#include "kxString.h"

// Files that hold usage data, crash reports or credentials. They may lie in a
// folder that other users can write (the temporary folder), so they are made
// with mode 0600 whatever the umask, and an existing entry is used only when
// it is a regular file of this user with no other name: never through a
// symbolic or hard link, never another user's file. Paths are native
// (kxFileTools::ToFilesystemPath).
class kxPrivateFile
{
public:
  kxPrivateFile() = delete;

  // A new file with mode 0600, opened for writing; -1 when anything of that
  // name exists or it cannot be made.
  static int CreateNew(const std::string& nativePath);
  // Creates the file as CreateNew does and writes the whole text into it;
  // 0, or the errno of the step that failed (EEXIST: the name was taken).
  // A file that could not be written whole is removed.
  static int WriteNew(const std::string& nativePath, const std::string& text);
  // Opens this user's file for appending (giving it mode 0600) when
  // IsOwnSoleFile holds for it, or creates it with mode 0600; -1 for a
  // link, another user's entry or anything else. The converter's rule too
  // (kxOpenPrivateFileForAppending).
  static int OpenForAppending(const std::string& nativePath);
  // Reads a file of this user with mode 0600 for which IsOwnSoleFile holds,
  // and only when the file opened is the one checked. False with the reason
  // otherwise.
  static bool ReadAll(const std::string& nativePath, std::string& content, kxString& reason);
  // Whether `info` (of lstat or fstat) is a regular file of this user.
  static bool IsOwnRegularFile(const struct stat& info);
  // IsOwnRegularFile, and the file has exactly one name: a hard link that
  // someone planted under a name of ours shares another file, which may be
  // the user's but is not the one this name stands for.
  static bool IsOwnSoleFile(const struct stat& info);
  // Makes the folder (not its parents) with mode 0700 when it is missing;
  // false unless a folder of this user is there then.
  static bool MakeFolder(const std::string& nativePath);
};
