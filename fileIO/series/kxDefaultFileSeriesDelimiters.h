#pragma once

#include <cstdint>
#include <map>

#include "kxString.h"

// The built-in delimiter lists of numbered file series, one per dimension:
// the text just before a counter in a file name tells which dimension the
// counter is. Index 0 X, 1 Y, 2 Z, 3 C, 4 T, 5 F; each list holds upper-case
// alternatives separated by ";". The same six lists are the defaults of the
// preferences FileLoading/FileSeriesDelimitersX ... F.
class kxDefaultFileSeriesDelimiters
{
public:
  using cMap = std::map<int32_t, kxString>;

  static constexpr int32_t kNumberOfDimensions = 6;

  // Holds the six built-in lists.
  kxDefaultFileSeriesDelimiters();

  // Takes `delimiters` over when it has exactly six entries (an empty list
  // then stays empty); any other map changes nothing.
  void AssignIfComplete(const cMap& delimiters);
  const cMap& GetDelimiters() const { return mDelimiters; }

  // The key in section "FileLoading" that carries the list of `index`
  // ("FileSeriesDelimitersX" for 0); "" outside 0..5.
  static kxString GetPreferenceKey(int32_t index);

private:
  cMap mDelimiters;
};
