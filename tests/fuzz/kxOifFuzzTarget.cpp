// Arbitrary bytes as an OIF main file (UTF-16 or 8-bit INI): the axes,
// calibration and channels, and plane file names taken from its values.
// Beyond memory safety it checks that sizes are not zero, voxel sizes are
// not negative and a plane name's indices are counted from 0.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "kxOifDocument.h"
#include "kxOifIni.h"

namespace
{
void Check(bool condition)
{
  if (!condition)
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  kxOifIni ini = kxOifIni::Parse(std::string(reinterpret_cast<const char*>(data), size));
  for (const auto& [key, value] : ini.GetSection("OibSaveInfo"))
  {
    uint64_t c = 0, z = 0, t = 0;
    if (kxOifDocument::LocatePlane(value, c, z, t))
      Check(c < 1000000000 && z < 1000000000 && t < 1000000000);
  }
  try
  {
    kxOifDocument document = kxOifDocument::Parse(ini);
    const kxImageGeometry& geometry = document.GetGeometry();
    Check(geometry.mSizeX > 0 && geometry.mSizeY > 0 && geometry.mSizeZ > 0 && geometry.mSizeC > 0 &&
          geometry.mSizeT > 0 && geometry.mChannels.size() == geometry.mSizeC);
    Check(geometry.mVoxelSizeX >= 0 && geometry.mVoxelSizeY >= 0 && geometry.mVoxelSizeZ >= 0 &&
          geometry.mTimeIncrementSeconds >= 0);
  }
  catch (const std::runtime_error&)
  {
  }
  return 0;
}
