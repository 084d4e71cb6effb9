// Throughput and peak memory of the .vxf writer alone (no input decoding): a
// 1024 x 1024 x 128 16-bit stack of smooth structure and noise, written with
// its pyramid at the given compression code on every core, and a 4 GiB one. The whole-program comparison
// with the peer and with cp is convert-bench.sh.
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "kxVxfWriter.h"

namespace
{
class cStackSource : public kxImageSource
{
public:
  cStackSource(uint64_t size, uint64_t planes)
  {
    mGeometry.mSizeX = mGeometry.mSizeY = size;
    mGeometry.mSizeZ = planes;
    mGeometry.mType = kxElementType::UInt16;
    mGeometry.mVoxelSizeX = mGeometry.mVoxelSizeY = 0.1;
    mGeometry.mVoxelSizeZ = 0.5;
    mGeometry.mChannels.resize(1);
    // One plane of blobs and noise; planes differ by a shift.
    mPlane.resize(size * size);
    uint32_t noise = 7;
    for (uint64_t y = 0; y < size; ++y)
    {
      for (uint64_t x = 0; x < size; ++x)
      {
        noise = noise * 1664525u + 1013904223u;
        const double blob =
          1500 * std::exp(-(std::pow((x % 200) - 100.0, 2) + std::pow((y % 170) - 85.0, 2)) / 800);
        mPlane[y * size + x] = static_cast<uint16_t>(100 + blob + (noise >> 27));
      }
    }
  }

  const kxImageGeometry& GetGeometry() const override { return mGeometry; }

  void DoReadRows(uint64_t, uint64_t, uint64_t z, uint64_t firstRow, uint64_t rowCount,
                  void* target) override
  {
    const uint64_t size = mGeometry.mSizeX;
    const uint64_t shift = (z * 3) % size;
    auto* out = static_cast<uint16_t*>(target);
    for (uint64_t row = 0; row < rowCount; ++row)
    {
      const uint16_t* in = mPlane.data() + ((firstRow + row + shift) % size) * size;
      std::memcpy(out + row * size, in, size * sizeof(uint16_t));
    }
  }

private:
  kxImageGeometry mGeometry;
  std::vector<uint16_t> mPlane;
};

void WriteStackOf(benchmark::State& state, uint64_t size, uint64_t planes)
{
  cStackSource source(size, planes);
  const std::string path = "/tmp/kxVxfWriterBench-" + std::to_string(getpid()) + ".vxf";
  kxVxfWriter::cSettings settings;
  settings.mCompression = static_cast<int32_t>(state.range(0));
  settings.mThreads = std::max(1u, std::thread::hardware_concurrency());
  for (auto _ : state)
  {
    unlink(path.c_str());
    kxVxfWriter writer(path, source.GetGeometry(), settings);
    writer.Write(source, [](const kxVxfWriter::cProgress&) {});
  }
  unlink(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size * size * planes * 2));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

void WriteStack(benchmark::State& state)
{
  WriteStackOf(state, 1024, 128);
}

// 4 GiB: memory stays at a few chunk slabs whatever the input size.
void WriteLargeStack(benchmark::State& state)
{
  WriteStackOf(state, 2048, 512);
}
} // namespace

BENCHMARK(WriteStack)
  ->Arg(0)
  ->Arg(2)
  ->Arg(12)
  ->Arg(21)
  ->Arg(31)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime();
BENCHMARK(WriteLargeStack)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
