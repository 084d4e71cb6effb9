/*
 * Supplies fallback delimiter lists for the counters in file names, and the preference keys under
 * which lists stored for the same index are found.
 */
#include "kxDefaultFileSeriesDelimiters.h"

namespace
{
const char kDimensionLetters[] = "XYZCTF";
}

kxDefaultFileSeriesDelimiters::kxDefaultFileSeriesDelimiters()
  : mDelimiters{{0, "_X;-X"},        {1, "_Y;-Y"},     {2, "_Z;_S;-Z"},
                {3, "_C;_CH;_W;-C"}, {4, "_T;_TP;-T"}, {5, ""}}
{
}

void kxDefaultFileSeriesDelimiters::AssignIfComplete(const cMap& delimiters)
{
  if (delimiters.size() == static_cast<size_t>(kNumberOfDimensions))
    mDelimiters = delimiters;
}

kxString kxDefaultFileSeriesDelimiters::GetPreferenceKey(int32_t index)
{
  if (index < 0 || index >= kNumberOfDimensions)
    return kxString();
  // Index 3 appends C, which gives "FileSeriesDelimitersC".
  return kxString("FileSeriesDelimiters") + kDimensionLetters[index];
}
