#pragma once

#include <string>

// The folder and the file name of an output path, split at its last "/": a
// bare name lies in ".", a name right below the root in "/". The converter
// and the program's queue split OUTPUT alike with it.
struct kxOutputPathParts
{
  std::string mFolder;
  std::string mName;

  static kxOutputPathParts Split(const std::string& path);

  // `name` in the folder that the handle `folder` is open on, as the folder
  // is now (read back through /proc): where a file renamed through the
  // handle went, also when the folder was moved meanwhile. "" when /proc does
  // not tell, and for a folder with no name left (removed, or moved to
  // another disk), which the kernel reads back as "PATH (deleted)". The
  // converter reports its output so ("output PATH").
  static std::string GetCurrentPath(int folder, const std::string& name);
  // `path` with its folder as the folder is now, opened and read back so;
  // `path` itself when that fails.
  static std::string GetCurrentPath(const std::string& path);

  // The folder that the handle `folder` is open on, as the user knows it:
  // `named` (the name the user chose) while that path leads to it, else
  // where it is now, else `named` again: a folder with no name left is
  // named as it was chosen.
  static std::string GetFolderName(int folder, const std::string& named);
  // `text` with the folder `handed` (a path that opens it, such as another
  // process's descriptor "/proc/PID/fd/N") given `name`: the folder itself
  // and the paths in it, not a path that goes on with a digit (another
  // descriptor whose number begins alike).
  static std::string NameFolder(std::string text, const std::string& handed, const std::string& name);
};
