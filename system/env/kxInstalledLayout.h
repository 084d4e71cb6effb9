#pragma once

#include "kxString.h"

// Where the program's data lies relative to the program itself. Run from its
// build tree (or unpacked into one folder) the help pages and documents lie
// beside the program; installed under a prefix the programs are in
// PREFIX/bin/ and the data in PREFIX/share/voxima-file-converter/.
class kxInstalledLayout
{
public:
  // The data folder's name under PREFIX/share/.
  static const char* const kDataFolderName;

  // The folder that holds the data of the program in `programFolder`: that
  // folder itself when it holds "html/manual/" (or nothing is installed under
  // the prefix), else the prefix's share folder. Ends with "/".
  static kxString GetDataFolder(const kxString& programFolder);
};
