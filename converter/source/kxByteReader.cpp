/*
 * Bounds-checks reads and holds the first failure as text until Check throws it.
 */
#include "kxByteReader.h"

#include <stdexcept>

kxByteReader::kxByteReader(const uint8_t* data, uint64_t size, cOrder order)
  : mData(data), mSize(size), mOrder(order)
{
}

uint64_t kxByteReader::GetPosition() const
{
  return mPosition;
}

void kxByteReader::SetPosition(uint64_t position)
{
  mPosition = position;
}

const std::string& kxByteReader::GetError() const
{
  return mError;
}

void kxByteReader::Check(const std::string& what) const
{
  if (!mError.empty())
    throw std::runtime_error(what + ": " + mError);
}

bool kxByteReader::Fits(uint64_t offset, uint64_t size)
{
  // Subtracting after the first test keeps a huge offset from wrapping the sum; 8 bytes at offset
  // 20 of 24 do not fit, as 8 > 4.
  if (offset <= mSize && size <= mSize - offset)
    return true;
  if (mError.empty())
    mError = std::to_string(size) + " bytes at byte " + std::to_string(offset) + " lie past the end of " +
             std::to_string(mSize) + " bytes";
  return false;
}
