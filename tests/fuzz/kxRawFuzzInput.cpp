#include "kxRawFuzzInput.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

bool kxWriteFuzzFile(const std::string& path, const uint8_t* data, size_t size)
{
  // A new file each time: truncating one makes some file systems write it
  // back on close, a thousand times slower than the run itself.
  unlink(path.c_str());
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor < 0)
    return false;
  const bool written = write(descriptor, data, size) == static_cast<ssize_t>(size);
  close(descriptor);
  return written;
}

std::string kxWriteFuzzInput(const std::string& name, const uint8_t* data, size_t size)
{
  static const std::string folder = [] {
    std::string pattern = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/kxfuzzXXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
  }();
  const std::string path = folder + "/" + name;
  return !folder.empty() && kxWriteFuzzFile(path, data, size) ? path : std::string();
}

void kxReadFuzzFile(const std::string& path,
                    std::vector<kxImageDescription> (*describe)(const std::string&),
                    std::unique_ptr<kxImageSource> (*open)(const std::string&, int64_t,
                                                           const kxWarningCallback&))
{
  try
  {
    const std::vector<kxImageDescription> images = describe(path);
    if (images.size() != 1)
      std::abort();
    std::unique_ptr<kxImageSource> source = open(path, 0, [](const std::string&) {});
    const kxImageGeometry& geometry = source->GetGeometry();
    const kxImageGeometry& described = images[0].mGeometry;
    if (geometry.mSizeX == 0 || geometry.mSizeY == 0 || geometry.mSizeX != described.mSizeX ||
        geometry.mSizeY != described.mSizeY || geometry.mSizeZ != described.mSizeZ ||
        geometry.mSizeC != described.mSizeC || geometry.mSizeT != described.mSizeT ||
        geometry.mChannels.size() != geometry.mSizeC)
      std::abort();
    // Bands of 5 rows, so that reads start inside planes; a bounded number
    // of them, first and last planes first, so that an input of many tiny
    // planes costs no more than one of a few large ones.
    const uint64_t rowBytes = geometry.mSizeX * kxGetElementSize(geometry.mType);
    const uint64_t rows = std::min<uint64_t>(geometry.mSizeY, 5);
    std::vector<uint8_t> band(rowBytes * rows);
    uint64_t reads = 0;
    auto readPlane = [&](uint64_t t, uint64_t c, uint64_t z) {
      for (uint64_t row = 0; row < geometry.mSizeY && reads < 64; row += rows, ++reads)
        source->ReadRows(t, c, z, row, std::min(rows, geometry.mSizeY - row), band.data());
    };
    readPlane(geometry.mSizeT - 1, geometry.mSizeC - 1, geometry.mSizeZ - 1);
    for (uint64_t t = 0; t < geometry.mSizeT && reads < 64; ++t)
      for (uint64_t c = 0; c < geometry.mSizeC && reads < 64; ++c)
        for (uint64_t z = 0; z < geometry.mSizeZ && reads < 64; ++z)
          readPlane(t, c, z);
  }
  catch (const std::runtime_error&)
  {
  }
}
