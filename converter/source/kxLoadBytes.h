#pragma once

#include <cstdint>
#include <cstring>

// A value of type T stored at `offset` of `data` in the machine's byte order
// (little-endian file formats on the little-endian machines the converter
// runs on), read without alignment.
template <typename T>
T kxLoadBytes(const uint8_t* data, uint64_t offset)
{
  T value;
  std::memcpy(&value, data + offset, sizeof(T));
  return value;
}
