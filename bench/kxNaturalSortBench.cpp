// Natural-order sorting of the names of a large file series.

#include <algorithm>
#include <cstddef>
#include <vector>

#include <benchmark/benchmark.h>

#include "kxStringConvert.h"
#include "kxStringTools.h"

namespace
{
constexpr size_t kNameCount = 100000;

// Series names in a scrambled order, with counters of varying width and
// case, so that both the digit runs and the letters decide.
std::vector<kxString> MakeNames()
{
  std::vector<kxString> names;
  names.reserve(kNameCount);
  for (size_t i = 0; i < kNameCount; ++i)
  {
    const size_t scrambled = (i * 7919) % kNameCount;
    const char* stem = scrambled % 3 == 0 ? "Image_T" : (scrambled % 3 == 1 ? "image_t" : "Img_Z");
    names.push_back(stem + kxToString(scrambled % 500) + "_C" + kxToString(scrambled / 500) +
                    (scrambled % 4 == 0 ? ".tif" : ".TIF"));
  }
  return names;
}

void NaturalSort(benchmark::State& state)
{
  const std::vector<kxString> names = MakeNames();
  for (auto _ : state)
  {
    state.PauseTiming();
    std::vector<kxString> sorted = names;
    state.ResumeTiming();
    std::sort(sorted.begin(), sorted.end(), kxNaturalCompare);
    benchmark::DoNotOptimize(sorted.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}
BENCHMARK(NaturalSort)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
