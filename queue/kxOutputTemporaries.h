#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "kxString.h"

// The converter's temporaries ("NAME.part-PID", see kxTemporaryOutputPath.h)
// in output folders: each folder is read once, when first asked about. A
// temporary means a conversion to that name runs, perhaps in another process,
// or one was cut off by a crash; either way the name is not free.
class kxOutputTemporaries
{
public:
  // Whether a temporary of `output` lies in its folder. An unreadable or
  // missing folder holds none.
  bool HasTemporaryOf(const kxString& output);

private:
  // Per folder: the file names that end in ".part-" and digits, with the
  // process id they name.
  std::map<kxString, std::vector<std::pair<kxString, int64_t>>> mFolders;
};
