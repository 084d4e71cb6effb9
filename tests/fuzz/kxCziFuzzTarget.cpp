// Arbitrary bytes as a CZI file: the segments, the subblock directory, the
// metadata XML, the time stamps and the subblocks of every image, zstd0 and
// zstd1 among them. Beyond memory safety (address and undefined-behaviour
// sanitizers) it checks what the writer relies on: described images have
// sizes, one channel entry per channel, and every band reads or fails with
// a runtime_error.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "kxCziDocument.h"
#include "kxCziFile.h"
#include "kxCziImage.h"
#include "kxCziImageSource.h"

namespace
{
// Images larger than this are described but not read, to keep each run short.
constexpr uint64_t kMaxReadPixels = 1 << 16;

void Check(bool condition)
{
  if (!condition)
    std::abort();
}

void ReadImage(const uint8_t* data, size_t size, kxCziImage image)
{
  const kxImageGeometry geometry = image.mDescription.mGeometry;
  if (geometry.mSizeX * geometry.mSizeY > kMaxReadPixels)
    return;
  kxCziImageSource source(std::make_unique<kxCziFile>(data, size), std::move(image));
  std::vector<uint8_t> rows(16 * geometry.mSizeX * kxGetElementSize(geometry.mType));
  // The first and the last plane, in bands of up to 16 rows.
  for (uint64_t c : {uint64_t{0}, geometry.mSizeC - 1})
    for (uint64_t row = 0; row < geometry.mSizeY; row += 16)
      source.ReadRows(geometry.mSizeT - 1, c, 0, row, std::min<uint64_t>(16, geometry.mSizeY - row),
                      rows.data());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  kxCziFile file(data, size);
  try
  {
    const kxCziDocument document(file);
    std::vector<kxCziImage> images = kxCziImage::Arrange(document, "memory", true);
    for (kxCziImage& image : images)
    {
      const kxImageGeometry& geometry = image.mDescription.mGeometry;
      Check(geometry.mSizeX > 0 && geometry.mSizeY > 0 && geometry.mSizeZ > 0 && geometry.mSizeT > 0);
      Check(geometry.mChannels.size() == geometry.mSizeC);
      if (!image.mRefusal.empty())
        continue;
      try
      {
        ReadImage(data, size, std::move(image));
      }
      catch (const std::runtime_error&)
      {
      }
    }
  }
  catch (const std::runtime_error&)
  {
  }
  return 0;
}
