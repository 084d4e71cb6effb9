// Arbitrary bytes as an LSM file whose CZ_LSMINFO record starts at byte 0:
// the record and the channel and time-stamp blocks it points to. Beyond
// memory safety it checks what the reader relies on: sizes are not zero and
// channels are either all named or none.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "kxLsmInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  auto read = [&](uint64_t offset, void* target, uint64_t bytes) -> uint64_t {
    if (offset >= size)
      return 0;
    uint64_t count = std::min<uint64_t>(bytes, size - offset);
    std::memcpy(target, data + offset, count);
    return count;
  };
  try
  {
    kxLsmInfo info = kxLsmInfo::Parse(data, size, read);
    if (info.mSizeX == 0 || info.mSizeY == 0 || info.mSizeZ == 0 || info.mSizeC == 0 ||
        info.mSizeT == 0 || (!info.mChannels.empty() && info.mChannels.size() != info.mSizeC))
      std::abort();
  }
  catch (const std::runtime_error&)
  {
  }
  return 0;
}
