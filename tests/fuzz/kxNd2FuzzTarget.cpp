// Arbitrary bytes as an ND2 chunk map and as a metadata chunk, whose tree
// then stands for every metadata chunk the layout reads. Beyond memory
// safety (address and undefined-behaviour sanitizers) it checks what the
// reader relies on: every chunk the map lists lies inside the file, and
// every plane of every image the layout describes is a frame that exists.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "kxNd2ChunkMap.h"
#include "kxNd2Layout.h"
#include "kxNd2ValueParser.h"

namespace
{
void Check(bool condition)
{
  if (!condition)
    std::abort();
}

void FuzzMap(const uint8_t* data, size_t size)
{
  const uint64_t fileSize = size * 4;
  try
  {
    const kxNd2ChunkMap map = kxNd2ChunkMap::Parse(data, size, fileSize);
    const uint64_t frames = map.CountFrames();
    for (uint64_t f = 0; f < frames; ++f)
    {
      const kxNd2ChunkMap::cEntry* entry = map.FindFrame(f);
      Check(entry && entry->mOffset + 16 + entry->mSize <= fileSize);
    }
    Check(!map.FindFrame(frames));
  }
  catch (const std::runtime_error&)
  {
  }
}

void FuzzLayout(const uint8_t* data, size_t size)
{
  kxNd2Value root;
  try
  {
    root = kxNd2ValueParser::Parse(data, size);
  }
  catch (const std::runtime_error&)
  {
    return;
  }
  const kxNd2Value& top = root.mChildren.size() == 1 ? root.mChildren[0] : root;
  // The first bytes as frame times and the last as the count of frames.
  std::vector<double> times(std::min<size_t>(size / 8, 64));
  if (!times.empty())
    std::memcpy(times.data(), data, times.size() * sizeof(double));
  const uint64_t frames = size > 0 ? data[size - 1] : 0;
  try
  {
    const kxNd2Layout layout = kxNd2Layout::Read(top, top, top, top, times, frames);
    Check(!layout.mImages.empty());
    Check(layout.mRowBytes >= layout.mWidth * layout.mComponents * layout.mBytesPerComponent);
    for (const kxImageDescription& image : layout.mImages)
    {
      const kxImageGeometry& geometry = image.mGeometry;
      Check(geometry.mSizeX > 0 && geometry.mSizeY > 0 && geometry.mSizeZ > 0 && geometry.mSizeT > 0);
      Check(geometry.mChannels.size() == geometry.mSizeC);
      Check(layout.GetFrame(static_cast<uint64_t>(image.mImageIndex), geometry.mSizeT - 1,
                            geometry.mSizeZ - 1) < frames);
    }
  }
  catch (const std::runtime_error&)
  {
  }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FuzzMap(data, size);
  FuzzLayout(data, size);
  return 0;
}
