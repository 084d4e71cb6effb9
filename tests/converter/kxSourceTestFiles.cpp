/*
 * Reads image planes band by band and makes damaged copies of sample files to see which error they
 * cause.
 */
#include "kxSourceTestFiles.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "kxTestSandbox.h"
#include "kxVxfTestReader.h"

std::vector<uint8_t> kxReadTestPlane(kxImageSource& source, uint64_t t, uint64_t c, uint64_t z,
                                     uint64_t rowsPerRead)
{
  const kxImageGeometry& geometry = source.GetGeometry();
  const uint64_t rowBytes = geometry.mSizeX * kxGetElementSize(geometry.mType);
  std::vector<uint8_t> plane(rowBytes * geometry.mSizeY);
  // rowsPerRead must be above zero or the loop never advances. Ten rows read four at a time give
  // bands of 4, 4 and 2.
  for (uint64_t row = 0; row < geometry.mSizeY; row += rowsPerRead)
    source.ReadRows(t, c, z, row, std::min(rowsPerRead, geometry.mSizeY - row),
                    plane.data() + row * rowBytes);
  return plane;
}

void kxWriteTestFile(const std::string& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

// Returns the error text, or an empty string if describe accepts the damaged copy. Only
// runtime_error becomes text; other exceptions reach the caller.
std::string kxDescribeDamagedCopy(const std::string& sample, const kxDamageCase& damage,
                                  std::vector<kxImageDescription> (*describe)(const std::string&))
{
  std::string bytes = kxReadWholeTestFile(sample);
  bytes.replace(damage.mOffset, damage.mBytes.size(), damage.mBytes);
  // A zero mLength keeps the full size.
  if (damage.mLength)
    bytes.resize(damage.mLength);
  const std::string path =
    kxTestSandbox::MakeFolder("damaged") + "damaged" + sample.substr(sample.rfind('.'));
  kxWriteTestFile(path, bytes);
  try
  {
    describe(path);
  }
  catch (const std::runtime_error& error)
  {
    return error.what();
  }
  return "";
}
