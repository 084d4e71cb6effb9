/*
 * Halves a plane by averaging blocks of voxels. The element type picks a template instance, which
 * gathers the one, two or four source rows behind each target row and hands them to a loop with
 * that row count fixed at compile time. The loop sums pairs of columns and divides by a shift, so
 * block sizes must be powers of two.
 */
#include "kxVxfReducePlane.h"

#include <type_traits>

namespace
{
// Sums of up to 8 values: 32 bits hold those of 8- and 16-bit voxels, whose
// narrower lanes let the compiler vectorise the loops.
template <typename T>
using tSum = std::conditional_t<std::is_floating_point_v<T>, double,
                                std::conditional_t<(sizeof(T) < 4), int32_t, int64_t>>;

// Blocks hold 1, 2, 4 or 8 values: integer means divide by shifting, which
// costs a fraction of a division per voxel.
template <typename T>
T Mean(tSum<T> sum, int shift)
{
  if constexpr (std::is_floating_point_v<T>)
  {
    return static_cast<T>(sum / static_cast<double>(1 << shift));
  }
  else
  {
    // Half the divisor, added to round to nearest: a sum of 10 over 4 values gives (10 + 2) >> 2 =
    // 3. With a shift of 0 it is 0, and a lone voxel keeps its value.
    const tSum<T> half = (tSum<T>(1) << shift) >> 1;
    // Shifting a negative sum rounds down, so the signed case works on the magnitude: -10 over 4
    // values gives -3, where (-10 + 2) >> 2 would give -2.
    if constexpr (std::is_unsigned_v<T>)
      return static_cast<T>((sum + half) >> shift);
    else
      return static_cast<T>(sum >= 0 ? (sum + half) >> shift : -((-sum + half) >> shift));
  }
}

// The means of `pairs` pairs of columns over tRows rows (of one or two
// planes), and of the last column alone when `lastSingle`.
template <typename T, int tRows>
void ReduceRows(const T* const* rows, uint64_t pairs, bool lastSingle, T* out)
{
  // The base-2 logarithm of the values in a full block, two columns times tRows.
  constexpr int shift = tRows == 1 ? 1 : tRows == 2 ? 2 : 3;
  for (uint64_t x = 0; x < pairs; ++x)
  {
    tSum<T> sum = 0;
    for (int r = 0; r < tRows; ++r)
      sum += static_cast<tSum<T>>(rows[r][2 * x]) + static_cast<tSum<T>>(rows[r][2 * x + 1]);
    out[x] = Mean<T>(sum, shift);
  }
  // The odd column adds one value per row, half a full block, hence the shift smaller by one.
  if (lastSingle)
  {
    tSum<T> sum = 0;
    for (int r = 0; r < tRows; ++r)
      sum += rows[r][2 * pairs];
    out[pairs] = Mean<T>(sum, shift - 1);
  }
}

template <typename T>
void Reduce(const T* first, const T* second, uint64_t sizeX, uint64_t sizeY, T* target)
{
  const uint64_t targetX = sizeX / 2 + sizeX % 2;
  const uint64_t targetY = sizeY / 2 + sizeY % 2;
  const uint64_t pairs = sizeX / 2;
  // A width of 5 gives 2 pairs and a target of 3, so column 4 stands alone.
  const bool lastSingle = targetX > pairs;
  for (uint64_t y = 0; y < targetY; ++y)
  {
    const T* rows[4];
    int count = 0;
    // Both planes add the same number of rows, so count is 1, 2 or 4 and never 3. Two may be
    // neighbouring rows of one plane or the same row of two planes; the mean is formed alike.
    for (const T* plane : {first, second})
    {
      if (plane != nullptr)
      {
        rows[count++] = plane + 2 * y * sizeX;
        if (2 * y + 1 < sizeY)
          rows[count++] = plane + (2 * y + 1) * sizeX;
      }
    }
    T* out = target + y * targetX;
    if (count == 4)
      ReduceRows<T, 4>(rows, pairs, lastSingle, out);
    else if (count == 2)
      ReduceRows<T, 2>(rows, pairs, lastSingle, out);
    else
      ReduceRows<T, 1>(rows, pairs, lastSingle, out);
  }
}

template <typename T>
void ReduceAs(const void* first, const void* second, uint64_t sizeX, uint64_t sizeY, void* target)
{
  Reduce(static_cast<const T*>(first), static_cast<const T*>(second), sizeX, sizeY,
         static_cast<T*>(target));
}
} // namespace

void kxReduceVxfPlane(kxElementType type, const void* first, const void* second, uint64_t sizeX,
                      uint64_t sizeY, void* target)
{
  switch (type)
  {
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
