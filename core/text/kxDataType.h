#pragma once

#include <cstdint>

#include "kxString.h"

// Voxel data type of an image. Value 10 is unused.
enum class kxDataType : uint32_t
{
  NoType = 0,
  Int8 = 1,
  UInt8 = 2,
  Int16 = 3,
  UInt16 = 4,
  Int32 = 5,
  UInt32 = 6,
  Float = 7,
  Double = 8,
  PackedRGBA = 9,
  Int64 = 11,
  UInt64 = 12
};

// The enumerator's name; "" for 10 and any value outside the enumeration.
kxString kxToString(kxDataType type);
// Bytes per voxel; 0 for NoType, 10 and any value outside the enumeration.
uint32_t kxGetDataTypeSize(kxDataType type);
