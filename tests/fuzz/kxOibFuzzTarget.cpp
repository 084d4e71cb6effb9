// Arbitrary bytes as an OIB compound file: the sector tables, the directory
// tree, every stream's byte ranges, OibInfo.txt and the main file's axes.
// Beyond memory safety (and no hang on loops) it checks that every stream's
// ranges lie in the file and add up to its size.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "kxOifDocument.h"
#include "kxOifIni.h"
#include "kxOle2File.h"
#include "kxRawFuzzInput.h"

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
  const std::string path = kxWriteFuzzInput("input.oib", data, size);
  if (path.empty())
    return 0;
  try
  {
    kxOle2File file(path);
    for (const kxOle2File::cStream& stream : file.GetStreams())
    {
      try
      {
        uint64_t total = 0;
        for (const kxTiffFile::cExtent& extent : file.GetExtents(stream))
        {
          Check(extent.mOffset <= size && extent.mLength <= size - extent.mOffset);
          total += extent.mLength;
        }
        Check(total == stream.mSize);
      }
      catch (const std::runtime_error&)
      {
      }
    }
    const kxOle2File::cStream* info = file.FindStream("OibInfo.txt");
    if (!info)
      return 0;
    kxOifIni ini = kxOifIni::Parse(file.Read(*info, 1 << 20));
    const kxOle2File::cStream* main = file.FindStream(ini.Get("OibSaveInfo", "MainFileName"));
    if (!main)
      return 0;
    kxOifDocument document = kxOifDocument::Parse(kxOifIni::Parse(file.Read(*main, 1 << 20)));
    Check(document.GetGeometry().mChannels.size() == document.GetGeometry().mSizeC);
  }
  catch (const std::runtime_error&)
  {
  }
  return 0;
}
