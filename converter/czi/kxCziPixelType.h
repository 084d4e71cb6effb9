#pragma once

#include <cstdint>
#include <string>

// The pixel types of CZI subblocks by the number the directory gives them:
// each one's name and the bytes of a stored pixel. The one table is in the
// source.
class kxCziPixelType
{
public:
  // "Gray16"; "pixel type N" for a number the table does not list.
  static std::string GetName(int32_t id);
  // Bytes of a stored pixel, all its samples; 0 for a number the table does
  // not list.
  static uint64_t GetBytes(int32_t id);
};
