#include "kxVxfReducePlane.h"

#include <type_traits>

namespace
{
template <typename T>
using tSum = std::conditional_t<std::is_floating_point_v<T>, double, int64_t>;

template <typename T>
T Mean(tSum<T> sum, int64_t count)
{
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(sum / static_cast<double>(count));
  } else {
    const int64_t half = count / 2;
    return static_cast<T>(sum >= 0 ? (sum + half) / count : -((-sum + half) / count));
  }
}

template <typename T>
tSum<T> SumBlock(const T* row0, const T* row1, uint64_t x, bool twoColumns)
{
  tSum<T> sum = row0[x];
  if (twoColumns) {
    sum += row0[x + 1];
  }
  if (row1 != nullptr) {
    sum += row1[x];
    if (twoColumns) {
      sum += row1[x + 1];
    }
  }
  return sum;
}

template <typename T>
void Reduce(const T* first, const T* second, uint64_t sizeX, uint64_t sizeY, T* target)
{
  const uint64_t targetX = sizeX / 2 + sizeX % 2;
  const uint64_t targetY = sizeY / 2 + sizeY % 2;
  const uint64_t fullPairs = sizeX / 2;
  const int64_t planes = second != nullptr ? 2 : 1;
  for (uint64_t y = 0; y < targetY; ++y) {
    const bool twoRows = 2 * y + 1 < sizeY;
    const int64_t rows = twoRows ? 2 : 1;
    const T* planes0[2] = {first + 2 * y * sizeX, twoRows ? first + (2 * y + 1) * sizeX : nullptr};
    const T* planes1[2] = {second != nullptr ? second + 2 * y * sizeX : nullptr,
                           second != nullptr && twoRows ? second + (2 * y + 1) * sizeX : nullptr};
    T* out = target + y * targetX;
    const int64_t count = 2 * rows * planes;
    for (uint64_t x = 0; x < fullPairs; ++x) {
      tSum<T> sum = SumBlock(planes0[0], planes0[1], 2 * x, true);
      if (planes1[0] != nullptr) {
        sum += SumBlock(planes1[0], planes1[1], 2 * x, true);
      }
      out[x] = Mean<T>(sum, count);
    }
    if (targetX > fullPairs) {
      tSum<T> sum = SumBlock(planes0[0], planes0[1], sizeX - 1, false);
      if (planes1[0] != nullptr) {
        sum += SumBlock(planes1[0], planes1[1], sizeX - 1, false);
      }
      out[fullPairs] = Mean<T>(sum, rows * planes);
    }
  }
}

template <typename T>
void ReduceAs(const void* first, const void* second, uint64_t sizeX, uint64_t sizeY, void* target)
{
  Reduce(static_cast<const T*>(first), static_cast<const T*>(second), sizeX, sizeY, static_cast<T*>(target));
}
} // namespace

void kxReduceVxfPlane(kxElementType type, const void* first, const void* second, uint64_t sizeX,
                      uint64_t sizeY, void* target)
{
  switch (type) {
  case kxElementType::UInt8:
    return ReduceAs<uint8_t>(first, second, sizeX, sizeY, target);
  case kxElementType::UInt16:
    return ReduceAs<uint16_t>(first, second, sizeX, sizeY, target);
  case kxElementType::UInt32:
    return ReduceAs<uint32_t>(first, second, sizeX, sizeY, target);
  case kxElementType::Int8:
    return ReduceAs<int8_t>(first, second, sizeX, sizeY, target);
  case kxElementType::Int16:
    return ReduceAs<int16_t>(first, second, sizeX, sizeY, target);
  case kxElementType::Int32:
    return ReduceAs<int32_t>(first, second, sizeX, sizeY, target);
  case kxElementType::Float32:
    return ReduceAs<float>(first, second, sizeX, sizeY, target);
  }
}
