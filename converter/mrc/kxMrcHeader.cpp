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
  if (field.mType == cType::Int16)
    return kxByteReader::Load<int16_t>(mBytes.data() + field.mOffset + 2 * index, OrderOf(mBigEndian));
  return kxByteReader::Load<int32_t>(mBytes.data() + field.mOffset + 4 * index, OrderOf(mBigEndian));
}

float kxMrcHeader::GetFloat(const cField& field, uint32_t index) const
{
  return kxByteReader::Load<float>(mBytes.data() + field.mOffset + 4 * index, OrderOf(mBigEndian));
}

bool kxMrcHeader::HasPlausibleSizes(const std::string& head, bool bigEndian)
{
  if (head.size() < kMode.mOffset + 4)
    return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(head.data());
  for (uint32_t axis = 0; axis < 3; ++axis)
  {
    const int32_t size =
      kxByteReader::Load<int32_t>(bytes + kSize.mOffset + 4 * axis, OrderOf(bigEndian));
    if (size <= 0 || size > kMaxSize)
      return false;
  }
  const int32_t mode = kxByteReader::Load<int32_t>(bytes + kMode.mOffset, OrderOf(bigEndian));
  return mode >= 0 && mode <= 16;
}

bool kxMrcHeader::HasInt16(const std::string& head, const cField& field, int16_t value, bool& bigEndian)
{
  if (field.mType != cType::Int16 || head.size() < field.mOffset + 2)
    return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(head.data() + field.mOffset);
  for (bool big : {false, true})
    if (kxByteReader::Load<int16_t>(bytes, OrderOf(big)) == value)
    {
      bigEndian = big;
      return true;
    }
  return false;
}
