#pragma once

#include <map>
#include <set>

#include "kxString.h"

// The converter's temporaries ("NAME.part-PID", see kxTemporaryOutputPath.h)
// in output folders: each folder is read once, when first asked about. A
// temporary means a conversion to that name runs, perhaps in another process,
// namespace or host; the name is not free. This user's one that a writer now
// gone left (kxTemporaryState::LeftOver: a converter killed outright, a power
// loss) takes no name: the next conversion to it removes it. A temporary whose name was shortened to fit
// names no output for certain (all names alike up to the cut share it) and
// takes none.
class kxOutputTemporaries
{
public:
  // Whether a temporary of `output` lies in its folder. An unreadable or
  // missing folder holds none.
  bool HasTemporaryOf(const kxString& output);

private:
  // Per folder: the file names that temporaries there stand for.
  std::map<kxString, std::set<kxString>> mFolders;
};
