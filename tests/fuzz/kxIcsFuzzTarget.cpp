// Arbitrary bytes as an ICS header, with the same bytes as its .ids: the
// text header's separators, layout, representation and parameters, the
// single-file form's offsets, and raw or gzip samples, under the address
// and undefined-behaviour sanitizers.

#include <stdlib.h>

#include <algorithm>
#include <string>

#include "kxIcsFormat.h"
#include "kxRawFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const std::string folder = [] {
    std::string pattern = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/kxicsfuzzXXXXXX";
    return std::string(mkdtemp(pattern.data()));
  }();
  if (!kxWriteFuzzFile(folder + "/input.ics", data, size) ||
      !kxWriteFuzzFile(folder + "/input.ids", data, size))
    return 0;
  kxIcsFormat::Sniff(folder + "/input.ics",
                     std::string(reinterpret_cast<const char*>(data), std::min<size_t>(size, 512)));
  kxReadFuzzFile(folder + "/input.ics", kxIcsFormat::Describe, kxIcsFormat::Open);
  return 0;
}
