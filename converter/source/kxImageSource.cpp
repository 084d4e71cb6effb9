#include "kxImageSource.h"

void kxImageSource::ReadBlock(const std::vector<cRowRead>& reads, const cRunner&)
{
  for (const cRowRead& read : reads)
    ReadRows(read.mT, read.mC, read.mZ, read.mFirstRow, read.mRowCount, read.mTarget);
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
  return 1;
}
