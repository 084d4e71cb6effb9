/*
 * Validates row requests against an image's geometry before handing them to the virtual readers,
 * and supplies the defaults for sources that decode on no runner. ReadRows and ReadBlock are the
 * entry points; both go through CheckInside, so DoReadRows and DoReadBlock called from them may
 * rely on requests that lie inside the image.
 */
#include "kxImageSource.h"

#include <stdexcept>
#include <string>

const char* const kxImageSource::kOutsideText = "rows outside the image were requested";

namespace
{
void CheckInside(const kxImageGeometry& geometry, const kxImageSource::cRowRead& read)
{
  // Comparing with mSizeY - mFirstRow avoids a sum that could wrap: of 10 rows, 3 from mFirstRow 8
  // fail since 3 > 2. Zero rows at mFirstRow == mSizeY pass.
  if (read.mT < geometry.mSizeT && read.mC < geometry.mSizeC && read.mZ < geometry.mSizeZ &&
      read.mFirstRow <= geometry.mSizeY && read.mRowCount <= geometry.mSizeY - read.mFirstRow)
    return;
  // Rows and planes counted from 1, as the user counts them.
  throw std::runtime_error(
    std::string(kxImageSource::kOutsideText) + ": " + std::to_string(read.mRowCount) + " from row " +
    std::to_string(read.mFirstRow + 1) + " of plane z=" + std::to_string(read.mZ + 1) +
    ", c=" + std::to_string(read.mC + 1) + ", t=" + std::to_string(read.mT + 1) + " of an image of " +
    std::to_string(geometry.mSizeY) + " rows, " + std::to_string(geometry.mSizeZ) + " z, " +
    std::to_string(geometry.mSizeC) + " c, " + std::to_string(geometry.mSizeT) + " t");
}
} // namespace

void kxImageSource::ReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow, uint64_t rowCount,
                             void* target)
{
  CheckInside(GetGeometry(), {t, c, z, firstRow, rowCount, target});
  if (rowCount > 0)
    DoReadRows(t, c, z, firstRow, rowCount, target);
}

void kxImageSource::ReadBlock(const std::vector<cRowRead>& reads, const cRunner& run)
{
  const kxImageGeometry& geometry = GetGeometry();
  // All requests are checked before any target is written. Those of zero rows are still passed on,
  // so an override of DoReadBlock has to expect them.
  for (const cRowRead& read : reads)
    CheckInside(geometry, read);
  DoReadBlock(reads, run);
}

void kxImageSource::DoReadBlock(const std::vector<cRowRead>& reads, const cRunner&)
{
  for (const cRowRead& read : reads)
    if (read.mRowCount > 0)
      DoReadRows(read.mT, read.mC, read.mZ, read.mFirstRow, read.mRowCount, read.mTarget);
}

uint64_t kxImageSource::GetReadMemoryBound(uint64_t) const
{
  return 0;
}

kxImageSource::cDecodeCounts kxImageSource::GetDecodeCounts() const
{
  return {};
}

uint32_t kxGetElementSize(kxElementType type)
{
  switch (type)
  {
  case kxElementType::UInt8:
  case kxElementType::Int8:
    return 1;
  case kxElementType::UInt16:
  case kxElementType::Int16:
    return 2;
  case kxElementType::UInt32:
  case kxElementType::Int32:
  case kxElementType::Float32:
    return 4;
  }
  // Reached only by a value outside the enumerators.
  return 1;
}
