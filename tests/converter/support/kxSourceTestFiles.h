#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kxImageDescription.h"
#include "kxImageSource.h"

// Plane (t, c, z) of `source`, read in bands of `rowsPerRead` rows.
std::vector<uint8_t> kxReadTestPlane(kxImageSource& source, uint64_t t, uint64_t c, uint64_t z,
                                     uint64_t rowsPerRead = 7);
// Runs the tasks on three threads besides the calling one, as the writer's
// pool does, and rethrows the first failure.
void kxRunOnTestThreads(std::size_t count, const std::function<void(std::size_t)>& task);
// The sample of `type` at `sample`, in the machine's byte order.
double kxGetTestSample(kxElementType type, const uint8_t* sample);
// Writes `bytes` to `path`, replacing it.
void kxWriteTestFile(const std::string& path, const std::string& bytes);

// A copy of a sample with bytes overwritten and cut short, and the error its
// description ends with.
struct kxDamageCase
{
  const char* mName;
  // Bytes written at mOffset; the copy is cut at mLength when it is not 0.
  uint32_t mOffset;
  std::string mBytes;
  uint64_t mLength;
  // Part of the expected error.
  const char* mError;
};

// The error that describing `path` throws, "" when none.
std::string kxDescribeError(const std::string& path,
                            std::vector<kxImageDescription> (*describe)(const std::string&));
// The error that describing the damaged copy of `sample` throws, "" when none.
std::string kxDescribeDamagedCopy(const std::string& sample, const kxDamageCase& damage,
                                  std::vector<kxImageDescription> (*describe)(const std::string&));
