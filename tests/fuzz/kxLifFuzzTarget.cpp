// Arbitrary bytes as a LIF file: the container's blocks, the UTF-16
// metadata through expat, the mapping of each image onto the converter's
// axes and the reading of its first plane. Beyond memory safety (address
// and undefined-behaviour sanitizers) it checks what the writer relies on:
// sizes are not zero and every channel is described.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "kxLifFile.h"
#include "kxLifImage.h"
#include "kxLifImageSource.h"
#include "kxLifMetadata.h"
#include "kxRawFuzzInput.h"

namespace
{
void Check(bool condition)
{
  if (!condition)
    std::abort();
}

// Planes larger than this are described but not read.
constexpr uint64_t kMaxPlaneBytes = 1 << 20;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string path = kxWriteFuzzInput("input.lif", data, size);
  if (path.empty())
    return 0;
  std::vector<kxLifMetadata::cElement> elements;
  try
  {
    kxLifFile file(path);
    elements = kxLifMetadata::Parse(file.GetMetadata());
  }
  catch (const std::runtime_error&)
  {
    return 0;
  }
  for (const kxLifMetadata::cElement& element : elements)
  {
    try
    {
      kxLifImage image(element, "image");
      const kxImageGeometry& geometry = image.GetGeometry();
      Check(geometry.mSizeX > 0 && geometry.mSizeY > 0 && geometry.mSizeZ > 0 && geometry.mSizeC > 0 &&
            geometry.mSizeT > 0);
      Check(geometry.mChannels.size() == geometry.mSizeC);
      const uint64_t planeBytes = geometry.mSizeX * geometry.mSizeY * kxGetElementSize(geometry.mType);
      if (planeBytes > kMaxPlaneBytes)
        continue;
      auto file = std::make_unique<kxLifFile>(path);
      const kxLifFile::cBlock* block = file->FindBlock(element.mMemoryId);
      kxLifImageSource source("fuzz.lif", std::move(file), image, block, "lost");
      std::vector<uint8_t> plane(planeBytes);
      source.ReadRows(geometry.mSizeT - 1, geometry.mSizeC - 1, geometry.mSizeZ - 1, 0, geometry.mSizeY,
                      plane.data());
    }
    catch (const std::runtime_error&)
    {
    }
  }
  return 0;
}
