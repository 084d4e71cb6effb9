#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "kxString.h"

// Which file holds which block position of one image made of many files:
// file name (ordered byte by byte) to its five indices X, Y, Z, C, T.
using kxFileSeriesLayout = std::map<kxString, std::vector<uint64_t>>;
