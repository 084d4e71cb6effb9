#include "kxMrcHeader.h"

#include <cstring>
#include <stdexcept>

#include "kxRawFile.h"

namespace
{
// Larger sizes are damage, not images.
constexpr int32_t kMaxSize = 1 << 24;

template <typename T>
T ReadWord(const uint8_t* bytes, bool bigEndian)
{
  uint8_t copy[sizeof(T)];
  std::memcpy(copy, bytes, sizeof(T));
  if (bigEndian)
    for (size_t i = 0; i < sizeof(T) / 2; ++i)
      std::swap(copy[i], copy[sizeof(T) - 1 - i]);
  T value;
  std::memcpy(&value, copy, sizeof(T));
  return value;
}
} // namespace

kxMrcHeader::kxMrcHeader(const kxRawFile& file, bool bigEndian) : mBigEndian(bigEndian)
{
  if (file.ReadSome(0, kBytes, mBytes.data()) != kBytes)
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
    return ReadWord<int16_t>(mBytes.data() + field.mOffset + 2 * index, mBigEndian);
  return ReadWord<int32_t>(mBytes.data() + field.mOffset + 4 * index, mBigEndian);
}

float kxMrcHeader::GetFloat(const cField& field, uint32_t index) const
{
  return ReadWord<float>(mBytes.data() + field.mOffset + 4 * index, mBigEndian);
}

bool kxMrcHeader::HasPlausibleSizes(const std::string& head, bool bigEndian)
{
  if (head.size() < kMode.mOffset + 4)
    return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(head.data());
  for (uint32_t axis = 0; axis < 3; ++axis)
  {
    const int32_t size = ReadWord<int32_t>(bytes + kSize.mOffset + 4 * axis, bigEndian);
    if (size <= 0 || size > kMaxSize)
      return false;
  }
  const int32_t mode = ReadWord<int32_t>(bytes + kMode.mOffset, bigEndian);
  return mode >= 0 && mode <= 16;
}

bool kxMrcHeader::HasInt16(const std::string& head, const cField& field, int16_t value, bool& bigEndian)
{
  if (field.mType != cType::Int16 || head.size() < field.mOffset + 2)
    return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(head.data() + field.mOffset);
  for (bool big : {false, true})
    if (ReadWord<int16_t>(bytes, big) == value)
    {
      bigEndian = big;
      return true;
    }
  return false;
}
