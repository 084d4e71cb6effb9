#pragma once

#include "kxString.h"

// An output file as the input list and the queue compare it: the real path
// of its folder (links, "." and ".." resolved) and its name, so that every
// spelling of one file is one output name and two files are two. A folder
// that does not exist yet is resolved as far as it exists and kept as spelled
// below that, so that the name stays the same once the folder is made.
// Making one reads the disk, which may wait on a slow or unreachable folder:
// make it before taking a lock that other threads wait on.
class kxOutputName
{
public:
  explicit kxOutputName(const kxString& path);

  bool operator==(const kxOutputName& other) const { return mKey == other.mKey; }
  bool operator<(const kxOutputName& other) const { return mKey < other.mKey; }

  // Resolves a folder as realpath does; false when it cannot.
  using cResolver = bool (*)(const kxString& folder, kxString& resolved);
  // Puts in another resolver (null: realpath again), so that a test can hold
  // a resolution up and see that no lock waits on it.
  static void SetResolver(cResolver resolver);

private:
  kxString mKey;
};
