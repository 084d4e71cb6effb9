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
};
