/*
 * Looks up a pixel type's name and stored size in one table by its number; an unlisted number gets
 * a made-up name and size 0.
 */
#include "kxCziPixelType.h"

namespace
{
struct cPixelType
{
  int32_t mId;
  const char* mName;
  uint64_t mBytes;
};

// The numbers have gaps, so Find compares mId instead of indexing. Sizes cover all samples: Bgr48
// is 3 of 2 bytes, 6.
const cPixelType kPixelTypes[] = {
  {0, "Gray8", 1},
  {1, "Gray16", 2},
  {2, "Gray32Float", 4},
  {3, "Bgr24", 3},
  {4, "Bgr48", 6},
  {8, "Bgr96Float", 12},
  {9, "Bgra32", 4},
  {10, "Gray64ComplexFloat", 16},
  {11, "Bgr192ComplexFloat", 48},
  {12, "Gray32", 4},
  {13, "Gray64", 8},
};

const cPixelType* Find(int32_t id)
{
  for (const cPixelType& pixelType : kPixelTypes)
    if (pixelType.mId == id)
      return &pixelType;
  return nullptr;
}
} // namespace

std::string kxCziPixelType::GetName(int32_t id)
{
  const cPixelType* pixelType = Find(id);
  return pixelType ? pixelType->mName : "pixel type " + std::to_string(id);
}

uint64_t kxCziPixelType::GetBytes(int32_t id)
{
  const cPixelType* pixelType = Find(id);
  return pixelType ? pixelType->mBytes : 0;
}
