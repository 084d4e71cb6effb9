/*
 * Maps between plane coordinates, linear plane numbers and stored runs. A reader turns an output
 * channel into a channel plane and sample, numbers the plane together with z and t, then looks up
 * the run holding that number. Numbering and its inverse walk the same axis order and sizes, so
 * they must change together.
 */
#include "kxTiffImageModel.h"

#include <algorithm>

namespace
{
uint64_t GetAxisSize(const kxTiffImageModel& model, char axis)
{
  return axis == 'Z'   ? model.mGeometry.mSizeZ
         : axis == 'C' ? model.GetChannelPlaneCount()
                       : model.mGeometry.mSizeT;
}
} // namespace

uint64_t kxTiffImageModel::GetPlaneNumber(uint64_t z, uint64_t channelPlane, uint64_t t) const
{
  uint64_t plane = 0;
  uint64_t stride = 1;
  // With order ZCT, 5 z and 2 channel planes, z=3, channel plane 1, t=2 gives 3 + 1*5 + 2*10 = 28.
  for (char axis : mPlaneOrder)
  {
    uint64_t index = axis == 'Z' ? z : axis == 'C' ? channelPlane : t;
    plane += index * stride;
    stride *= GetAxisSize(*this, axis);
  }
  return plane;
}

uint64_t kxTiffImageModel::GetChannelPlaneOf(uint64_t plane) const
{
  uint64_t z = 0, channelPlane = 0, t = 0;
  LocatePlane(plane, z, channelPlane, t);
  return channelPlane;
}

void kxTiffImageModel::LocatePlane(uint64_t plane, uint64_t& z, uint64_t& channelPlane, uint64_t& t) const
{
  for (char axis : mPlaneOrder)
  {
    const uint64_t size = GetAxisSize(*this, axis);
    // An axis of size 0 yields index 0 instead of a division by zero.
    const uint64_t index = size == 0 ? 0 : plane % size;
    plane = size == 0 ? 0 : plane / size;
    (axis == 'Z' ? z : axis == 'C' ? channelPlane : t) = index;
  }
}

const kxTiffImageModel::cRun* kxTiffImageModel::FindRun(uint64_t plane) const
{
  // Only the last run starting at or before the plane is tested: with runs 0-9 and 20-24, plane 12
  // lands on the first and is past its count.
  auto after = std::upper_bound(mRuns.begin(), mRuns.end(), plane,
                                [](uint64_t value, const cRun& run) { return value < run.mFirstPlane; });
  if (after == mRuns.begin())
    return nullptr;
  const cRun& run = *(after - 1);
  return plane - run.mFirstPlane < run.mCount ? &run : nullptr;
}

void kxTiffImageModel::LocateChannel(uint64_t c, uint64_t& channelPlane, uint32_t& sample) const
{
  uint64_t first = 0;
  for (channelPlane = 0; channelPlane < mChannelSamples.size(); ++channelPlane)
  {
    // With samples {3, 1}, channel 3 is sample 0 of channel plane 1.
    if (c < first + mChannelSamples[channelPlane])
    {
      sample = static_cast<uint32_t>(c - first);
      return;
    }
    first += mChannelSamples[channelPlane];
  }
  // A channel past the last sample gets the same answer as channel 0, so the range must be checked
  // beforehand.
  channelPlane = 0;
  sample = 0;
}

std::string kxTiffImageModel::FormatMissingPlane(uint64_t z, uint64_t c, uint64_t t,
                                                 const std::string& reason)
{
  return "plane z=" + std::to_string(z + 1) + ", c=" + std::to_string(c + 1) +
         ", t=" + std::to_string(t + 1) + " is missing (" + reason + ")";
}
