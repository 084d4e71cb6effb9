#include "kxMrcHeader.h"

#include <cstring>
#include <stdexcept>

#include "kxByteReader.h"
#include "kxRawFile.h"

namespace
{
// Larger sizes are damage, not images.
constexpr int32_t kMaxSize = 1 << 24;

kxByteReader::cOrder OrderOf(bool bigEndian)
{
  return bigEndian ? kxByteReader::cOrder::Big : kxByteReader::cOrder::Little;
}
} // namespace

kxMrcHeader::kxMrcHeader(const kxRawFile& file, bool bigEndian) : mBigEndian(bigEndian)
{
  if (file.ReadSome(0, mBytes.data(), kBytes) != kBytes)
    throw std::runtime_error("the file is shorter than its 1024-byte header");
  for (uint32_t axis = 0; axis < 3; ++axis)
  {
    const int32_t size = GetInt(kSize, axis);
    if (size <= 0 || size > kMaxSize)
      throw std::runtime_error("header size " + std::to_string(size) + " out of range");
    mSize[axis] = static_cast<uint64_t>(size);
    mSampling[axis] = GetInt(kSampling, axis);
    mCell[axis] = GetFloat(kCell, axis);
    mAxes[axis] = GetInt(kAxes, axis);
  }
  mMode = GetInt(kMode);
  const int32_t extended = GetInt(kExtendedBytes);
  if (extended < 0 || static_cast<uint64_t>(extended) > file.GetSize() - kBytes)
    throw std::runtime_error("extended header of " + std::to_string(extended) +
                             " bytes does not fit in the file");
  mDataOffset = kBytes + static_cast<uint64_t>(extended);
}

int32_t kxMrcHeader::GetInt(const cField& field, uint32_t index) const
{
  kxByteReader reader(mBytes.data(), kBytes, OrderOf(mBigEndian));
  const uint64_t wordBytes = field.mType == cType::Int16 ? 2 : 4;
  const uint64_t offset = field.mOffset + wordBytes * index;
  const int32_t value = wordBytes == 2 ? reader.Read<int16_t>(offset) : reader.Read<int32_t>(offset);
  reader.Check("header word");
  return value;
}

float kxMrcHeader::GetFloat(const cField& field, uint32_t index) const
{
  kxByteReader reader(mBytes.data(), kBytes, OrderOf(mBigEndian));
  const float value = reader.Read<float>(field.mOffset + uint64_t{4} * index);
  reader.Check("header word");
  return value;
}

bool kxMrcHeader::HasPlausibleSizes(const std::string& head, bool bigEndian)
{
  kxByteReader reader(reinterpret_cast<const uint8_t*>(head.data()), head.size(), OrderOf(bigEndian));
  const int32_t sizes[3] = {reader.Read<int32_t>(kSize.mOffset), reader.Read<int32_t>(kSize.mOffset + 4),
                            reader.Read<int32_t>(kSize.mOffset + 8)};
  const int32_t mode = reader.Read<int32_t>(kMode.mOffset);
  if (!reader.GetError().empty())
    return false;
  for (int32_t size : sizes)
    if (size <= 0 || size > kMaxSize)
      return false;
  return mode >= 0 && mode <= 16;
}

bool kxMrcHeader::HasInt16(const std::string& head, const cField& field, int16_t value, bool& bigEndian)
{
  if (field.mType != cType::Int16)
    return false;
  for (bool big : {false, true})
  {
    kxByteReader reader(reinterpret_cast<const uint8_t*>(head.data()), head.size(), OrderOf(big));
    if (reader.Read<int16_t>(field.mOffset) == value && reader.GetError().empty())
    {
      bigEndian = big;
      return true;
    }
  }
  return false;
}
