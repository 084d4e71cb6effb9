/*
 * Helpers that drive image sources and their describe functions from tests. Planes are read band
 * by band into one buffer, and tasks are spread over threads to exercise concurrent reads. Damaged
 * copies of samples are written to the sandbox and described, and the error text is handed back
 * for comparison.
 */
#include "kxSourceTestFiles.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "kxTestSandbox.h"
#include "kxVxfTestReader.h"

std::vector<uint8_t> kxReadTestPlane(kxImageSource& source, uint64_t t, uint64_t c, uint64_t z,
                                     uint64_t rowsPerRead)
{
  const kxImageGeometry& geometry = source.GetGeometry();
  const uint64_t rowBytes = geometry.mSizeX * kxGetElementSize(geometry.mType);
  std::vector<uint8_t> plane(rowBytes * geometry.mSizeY);
  // The last band is shortened to the rows left: 20 rows in bands of 7 are read as 7, 7 and 6.
  // `rowsPerRead` must not be 0, or the loop would not advance.
  for (uint64_t row = 0; row < geometry.mSizeY; row += rowsPerRead)
    source.ReadRows(t, c, z, row, std::min(rowsPerRead, geometry.mSizeY - row),
                    plane.data() + row * rowBytes);
  return plane;
}

void kxRunOnTestThreads(std::size_t count, const std::function<void(std::size_t)>& task)
{
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex mutex;
  auto work = [&] {
    // The atomic counter gives each index to one thread. A failed task does not stop the loop, so
    // the remaining tasks still run.
    for (std::size_t i = next++; i < count; i = next++)
    {
      try
      {
        task(i);
      }
      catch (...)
      {
        // Several tasks can fail at once; the lock lets only the first to arrive be kept.
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure)
          failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i)
    threads.emplace_back(work);
  work();
  // The threads use this function's locals by reference, so they must end before it returns or
  // throws. After the joins `failure` can be read without the lock.
  for (std::thread& thread : threads)
    thread.join();
  if (failure)
    std::rethrow_exception(failure);
}

namespace
{
template <typename T>
double Read(const uint8_t* sample)
{
  // Copying lets `sample` point anywhere in a byte buffer, aligned or not.
  T value;
  std::memcpy(&value, sample, sizeof(T));
  return static_cast<double>(value);
}
} // namespace

double kxGetTestSample(kxElementType type, const uint8_t* sample)
{
  // A double holds each of these types exactly, 32-bit integers included.
  switch (type)
  {
  case kxElementType::UInt8:
    return Read<uint8_t>(sample);
  case kxElementType::UInt16:
    return Read<uint16_t>(sample);
  case kxElementType::UInt32:
    return Read<uint32_t>(sample);
  case kxElementType::Int8:
    return Read<int8_t>(sample);
  case kxElementType::Int16:
    return Read<int16_t>(sample);
  case kxElementType::Int32:
    return Read<int32_t>(sample);
  case kxElementType::Float32:
    return Read<float>(sample);
  }
  return 0;
}

void kxWriteTestFile(const std::string& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

std::string kxDescribeError(const std::string& path,
                            std::vector<kxImageDescription> (*describe)(const std::string&))
{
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

std::string kxDescribeDamagedCopy(const std::string& sample, const kxDamageCase& damage,
                                  std::vector<kxImageDescription> (*describe)(const std::string&))
{
  std::string bytes = kxReadWholeTestFile(sample);
  // Overwrites before cutting, so the offset counts in the whole sample and the written bytes may
  // themselves be cut off.
  bytes.replace(damage.mOffset, damage.mBytes.size(), damage.mBytes);
  if (damage.mLength)
    bytes.resize(damage.mLength);
  // Keeps the sample's extension, which the path must have: "a/b.lif" gives "damaged.lif".
  const std::string path =
    kxTestSandbox::MakeFolder("damaged") + "damaged" + sample.substr(sample.rfind('.'));
  kxWriteTestFile(path, bytes);
  return kxDescribeError(path, describe);
}
