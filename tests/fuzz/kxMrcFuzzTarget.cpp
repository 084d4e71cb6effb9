// Arbitrary bytes as a DV and as an MRC file: the sniffs, the shared 1024-byte header,
// each format's own words (DV id, waves, image sequence, extended header
// records; MRC modes and axis order), and every sample they place, under the
// address and undefined-behaviour sanitizers.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "kxDvFormat.h"
#include "kxMrcFormat.h"
#include "kxRawFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const std::string folder = [] {
    std::string pattern = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/kxmrcfuzzXXXXXX";
    return std::string(mkdtemp(pattern.data()));
  }();
  const std::string path = folder + "/input";
  if (!kxWriteFuzzFile(path, data, size))
    return 0;
  const std::string head(reinterpret_cast<const char*>(data), std::min<size_t>(size, 512));
  kxDvFormat::Sniff(path, head);
  kxMrcFormat::Sniff(path, head);
  kxReadFuzzFile(path, kxDvFormat::Describe, kxDvFormat::Open);
  kxReadFuzzFile(path, kxMrcFormat::Describe, kxMrcFormat::Open);
  return 0;
}
