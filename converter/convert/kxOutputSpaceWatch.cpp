#include "kxOutputSpaceWatch.h"

#include <algorithm>
#include <limits>

#include "kxNoSpaceException.h"
#include "kxOutputSpace.h"

namespace
{
// The free space is read again once the output has stored a sixteenth of
// what was free at the last reading, or this much: often enough to see
// other writers, seldom enough to cost nothing where each reading asks a
// file server. In between, what the output stored is taken off it, and it
// is read afresh before the watch stops.
const uint64_t kReadAgainBytes = 64ull << 20;
const uint64_t kReadAgainShare = 16;

uint64_t AddSaturated(uint64_t a, uint64_t b)
{
  uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<uint64_t>::max() : sum;
}

} // namespace

kxOutputSpaceWatch::kxOutputSpaceWatch(std::function<uint64_t()> getFreeBytes, std::string folder,
                                       int32_t code)
  : mGetFreeBytes(std::move(getFreeBytes)), mFolder(std::move(folder)), mCode(code)
{
}

void kxOutputSpaceWatch::Observe(const kxVxfWriter::cStoring& storing)
{
  const uint64_t written = storing.mBytes - storing.mChunkBytes;
  if (!mHasRead || written - mBytesAtRead >= std::min(mFreeAtRead / kReadAgainShare, kReadAgainBytes))
    ReadFreeBytes(written);
  if (GetLeastSize(storing) <= GetAvailable(storing))
    return;
  // Stopped on a fresh reading only: space freed meanwhile counts.
  if (written != mBytesAtRead)
  {
    ReadFreeBytes(written);
    if (GetLeastSize(storing) <= GetAvailable(storing))
      return;
  }
  const uint64_t needed = GetSaidSize(storing);
  const uint64_t available = GetAvailable(storing);
  mStopped = true;
  throw kxNoSpaceException("kxOutputSpaceWatch::Observe: not enough free space in " + mFolder +
                           ": the output will need about " + kxOutputSpace::FormatBytes(needed, true) +
                           ", " + kxOutputSpace::FormatBytes(available, false) +
                           (available == 1 ? " is" : " are") + " free");
}

bool kxOutputSpaceWatch::HasStopped() const
{
  return mStopped;
}

void kxOutputSpaceWatch::ReadFreeBytes(uint64_t written)
{
  mFreeAtRead = mGetFreeBytes();
  mBytesAtRead = written;
  mHasRead = true;
}

uint64_t kxOutputSpaceWatch::GetAvailable(const kxVxfWriter::cStoring& storing) const
{
  const uint64_t written = storing.mBytes - storing.mChunkBytes;
  const uint64_t storedSince = written - mBytesAtRead;
  return AddSaturated(written, mFreeAtRead > storedSince ? mFreeAtRead - storedSince : 0);
}

uint64_t kxOutputSpaceWatch::GetLeastSize(const kxVxfWriter::cStoring& storing) const
{
  return AddSaturated(storing.mBytes, kxOutputSpace::GetLeastStoredBytes(
                                        storing.mRawBytesTotal - storing.mRawBytes, mCode));
}

uint64_t kxOutputSpaceWatch::GetSaidSize(const kxVxfWriter::cStoring& storing) const
{
  // A chunk is being stored, so the raw bytes so far are never 0.
  const unsigned __int128 projected =
    static_cast<unsigned __int128>(storing.mRawBytesTotal) * storing.mBytes / storing.mRawBytes;
  return std::max(GetLeastSize(storing), projected > std::numeric_limits<uint64_t>::max()
                                           ? std::numeric_limits<uint64_t>::max()
                                           : static_cast<uint64_t>(projected));
}
