#include "kxOutputSpaceWatch.h"

#include <algorithm>
#include <limits>

#include "kxFileIOException.h"
#include "kxOutputSpace.h"

namespace
{
// A channel's stored chunks speak for the rest of it once they hold this
// share of it, or once the output took as much as is still free: a few
// first chunks say little about the others, and past the second point
// waiting for more would leave too little room to stop before the disk is
// full.
const uint64_t kShareToGoBy = 16;

// The free space is read again once the output has stored a sixteenth of
// what was free at the last reading, or this much: often enough to see
// other writers, seldom enough to cost nothing where each reading asks a
// file server. In between, what the output stored is taken off it.
const uint64_t kReadAgainBytes = 64ull << 20;
const uint64_t kReadAgainShare = 16;

uint64_t AddSaturated(uint64_t a, uint64_t b)
{
  uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<uint64_t>::max() : sum;
}

// What `rawBytes` take at the ratio of `bytes` stored from `storedRawBytes`.
uint64_t Project(uint64_t rawBytes, uint64_t bytes, uint64_t storedRawBytes)
{
  const unsigned __int128 projected = static_cast<unsigned __int128>(rawBytes) * bytes / storedRawBytes;
  return projected > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max()
                                                          : static_cast<uint64_t>(projected);
}
} // namespace

kxOutputSpaceWatch::kxOutputSpaceWatch(std::function<uint64_t()> getFreeBytes, std::string folder)
  : mGetFreeBytes(std::move(getFreeBytes)), mFolder(std::move(folder))
{
}

void kxOutputSpaceWatch::Observe(const kxVxfWriter::cStored& stored)
{
  if (stored.mRawBytes == 0)
    return;
  mChannels.resize(stored.mChannelCount);
  mChannels[stored.mChannel] = {stored.mChannelBytes, stored.mChannelRawBytes};
  if (!mHasRead ||
      stored.mBytes - mBytesAtRead >= std::min(mFreeAtRead / kReadAgainShare, kReadAgainBytes))
    ReadFreeBytes(stored);
  if (!WillNotFit(stored))
    return;
  // Stopped on a fresh reading only: space freed meanwhile counts.
  if (stored.mBytes != mBytesAtRead)
  {
    ReadFreeBytes(stored);
    if (!WillNotFit(stored))
      return;
  }
  const uint64_t projected = GetProjectedSize(stored);
  const uint64_t available = AddSaturated(mFreeAtRead, stored.mBytes);
  mStopped = true;
  throw kxFileIOException("kxOutputSpaceWatch::Observe: not enough free space in " + mFolder +
                          ": the output will need about " + kxOutputSpace::FormatBytes(projected, true) +
                          ", " + kxOutputSpace::FormatBytes(available, false) +
                          (available == 1 ? " is" : " are") + " free");
}

bool kxOutputSpaceWatch::HasStopped() const
{
  return mStopped;
}

void kxOutputSpaceWatch::ReadFreeBytes(const kxVxfWriter::cStored& stored)
{
  mFreeAtRead = mGetFreeBytes();
  mBytesAtRead = stored.mBytes;
  mHasRead = true;
}

uint64_t kxOutputSpaceWatch::GetFree(const kxVxfWriter::cStored& stored) const
{
  const uint64_t storedSince = stored.mBytes - mBytesAtRead;
  return mFreeAtRead > storedSince ? mFreeAtRead - storedSince : 0;
}

uint64_t kxOutputSpaceWatch::GetProjectedRest(const kxVxfWriter::cStored& stored) const
{
  const uint64_t channelRawBytes = stored.mRawBytesTotal / stored.mChannelCount;
  const bool pressed = stored.mBytes >= GetFree(stored);
  uint64_t rest = 0;
  for (const cChannel& channel : mChannels)
  {
    if (channel.mRawBytes > 0 && (channel.mRawBytes >= channelRawBytes / kShareToGoBy || pressed))
    {
      rest = AddSaturated(
        rest, Project(channelRawBytes - channel.mRawBytes, channel.mBytes, channel.mRawBytes));
    }
  }
  return rest;
}

uint64_t kxOutputSpaceWatch::GetProjectedSize(const kxVxfWriter::cStored& stored) const
{
  const uint64_t channelRawBytes = stored.mRawBytesTotal / stored.mChannelCount;
  uint64_t size = stored.mBytes;
  uint64_t notBegun = 0;
  const cChannel* best = nullptr;
  for (const cChannel& channel : mChannels)
  {
    if (channel.mRawBytes == 0)
    {
      ++notBegun;
      continue;
    }
    size =
      AddSaturated(size, Project(channelRawBytes - channel.mRawBytes, channel.mBytes, channel.mRawBytes));
    if (best == nullptr || static_cast<unsigned __int128>(channel.mBytes) * best->mRawBytes <
                             static_cast<unsigned __int128>(best->mBytes) * channel.mRawBytes)
      best = &channel;
  }
  return best == nullptr
           ? size
           : AddSaturated(size, Project(notBegun * channelRawBytes, best->mBytes, best->mRawBytes));
}

bool kxOutputSpaceWatch::WillNotFit(const kxVxfWriter::cStored& stored) const
{
  // Only when the rest is projected a quarter over the free space: the
  // parts of a channel compress differently, and a projection that came
  // out somewhat high must not refuse an output that fits. An output that
  // will not fit is still stopped before the disk is full, at the latest
  // once the free space has shrunk to four times what it lacks.
  const uint64_t free = GetFree(stored);
  return GetProjectedRest(stored) > static_cast<unsigned __int128>(free) + free / 4;
}
