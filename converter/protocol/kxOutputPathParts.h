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
  // not tell. The converter reports its output so ("output PATH").
  static std::string GetCurrentPath(int folder, const std::string& name);
  // `path` with its folder as the folder is now, opened and read back so:
  // the real place also of an OUTPUT that the program hands through its own
  // descriptor ("/proc/PID/fd/N/NAME"). `path` itself when that fails.
  static std::string GetCurrentPath(const std::string& path);
};
