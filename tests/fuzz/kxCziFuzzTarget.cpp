// Arbitrary bytes as a CZI file: the segments, the subblock directory, the
// metadata XML, the time stamps and the subblocks of every image, zstd0 and
// zstd1 among them. Beyond memory safety (address and undefined-behaviour
// sanitizers) it checks what the writer relies on: described images have
// sizes, one channel entry per channel, every band reads or fails with a
// runtime_error, and a band read as a block on the writer's workers (their
// tasks in any order) holds what it holds when read row by row.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "kxCziDocument.h"
#include "kxCziFile.h"
#include "kxCziImage.h"
#include "kxCziImageSource.h"
#include "kxRawFuzzInput.h"

namespace
{
// Images larger than this are described but not read, to keep each run short.
constexpr uint64_t kMaxReadPixels = 1 << 16;

void Check(bool condition)
{
  if (!condition)
    std::abort();
}

void ReadImage(const std::string& path, kxCziImage image)
{
  const kxImageGeometry geometry = image.mDescription.mGeometry;
  if (geometry.mSizeX * geometry.mSizeY > kMaxReadPixels)
    return;
  const uint64_t rowBytes = geometry.mSizeX * kxGetElementSize(geometry.mType);
  kxCziImageSource rowSource(std::make_unique<kxCziFile>(path), image);
  kxCziImageSource blockSource(std::make_unique<kxCziFile>(path), std::move(image));
  // The blocks' tasks run last first: the result may not depend on their order.
  const kxImageSource::cRunner backwards = [](std::size_t count,
                                              const std::function<void(std::size_t)>& task) {
    for (std::size_t i = count; i-- > 0;)
      task(i);
  };
  std::vector<uint8_t> rows(16 * rowBytes);
  std::vector<uint8_t> block(16 * rowBytes);
  // The first and the last plane, in bands of up to 16 rows, each read row
  // by row and as a block of two reads: where both read, they agree.
  for (uint64_t c : {uint64_t{0}, geometry.mSizeC - 1})
    for (uint64_t row = 0; row < geometry.mSizeY; row += 16)
    {
      const uint64_t count = std::min<uint64_t>(16, geometry.mSizeY - row);
      const uint64_t t = geometry.mSizeT - 1;
      bool rowsRead = true;
      try
      {
        rowSource.ReadRows(t, c, 0, row, count, rows.data());
      }
      catch (const std::runtime_error&)
      {
        rowsRead = false;
      }
      const uint64_t half = count / 2;
      try
      {
        blockSource.ReadBlock({{t, c, 0, row, half, block.data()},
                               {t, c, 0, row + half, count - half, block.data() + half * rowBytes}},
                              backwards);
      }
      catch (const std::runtime_error&)
      {
        continue;
      }
      Check(!rowsRead || std::memcmp(rows.data(), block.data(), count * rowBytes) == 0);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string path = kxWriteFuzzInput("input.czi", data, size);
  if (path.empty())
    return 0;
  kxCziFile file(path);
  try
  {
    const kxCziDocument document(file);
    std::vector<kxCziImage> images = kxCziImage::Arrange(document, file, true);
    for (kxCziImage& image : images)
    {
      const kxImageGeometry& geometry = image.mDescription.mGeometry;
      Check(geometry.mSizeX > 0 && geometry.mSizeY > 0 && geometry.mSizeZ > 0 && geometry.mSizeT > 0);
      Check(geometry.mChannels.size() == geometry.mSizeC);
      if (!image.mRefusal.empty())
        continue;
      try
      {
        ReadImage(path, std::move(image));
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
