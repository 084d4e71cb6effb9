// Path handling that runs for every input and every dependent file.

#include <cstddef>
#include <vector>

#include <benchmark/benchmark.h>

#include "kxFileTools.h"
#include "kxStringConvert.h"

namespace
{
constexpr size_t kPathCount = 100000;

// Input paths as they come from dialogs and converter answers: mostly clean,
// some with doubled separators and "." or ".." steps.
const std::vector<kxString>& GetPaths()
{
  // Built on the first call and then shared by the three benchmarks; each fetches it ahead of its
  // timing loop, so the building is never measured.
  static const std::vector<kxString> paths = [] {
    std::vector<kxString> result;
    result.reserve(kPathCount);
    for (size_t i = 0; i < kPathCount; ++i)
    {
      kxString path = "/data/experiment_" + kxToString(i % 37) + "/series" + kxToString(i % 11);
      // The test for 5 comes first, so 35 gets the doubled separator, not the ".." step. For i = 7
      // the result is /data/experiment_7/series7/tmp/../img_7_z433.ome.tif, as 7 * 7919 = 55433.
      if (i % 5 == 0)
        path += "//raw/./";
      else if (i % 7 == 0)
        path += "/tmp/../";
      else
        path += "/";
      path += "img_" + kxToString(i) + "_z" + kxToString((i * 7919) % 1000) + ".ome.tif";
      result.push_back(path);
    }
    return result;
  }();
  return paths;
}

void NormalizePaths(benchmark::State& state)
{
  const std::vector<kxString>& paths = GetPaths();
  for (auto _ : state)
    for (const kxString& path : paths)
      benchmark::DoNotOptimize(kxFileTools::NormalizePath(path));
  // Counts paths, not passes over the list, so the reported rate stays comparable if kPathCount
  // changes.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * paths.size()));
}
BENCHMARK(NormalizePaths)->Unit(benchmark::kMillisecond);

void NameParts(benchmark::State& state)
{
  const std::vector<kxString>& paths = GetPaths();
  for (auto _ : state)
    for (const kxString& path : paths)
    {
      // The four calls on one path count as a single item in the rate below.
      benchmark::DoNotOptimize(kxFileTools::GetFileName(path));
      benchmark::DoNotOptimize(kxFileTools::GetBaseName(path));
      benchmark::DoNotOptimize(kxFileTools::GetExtension(path));
      benchmark::DoNotOptimize(kxFileTools::GetParentPath(path));
    }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * paths.size()));
}
BENCHMARK(NameParts)->Unit(benchmark::kMillisecond);

void RelativePaths(benchmark::State& state)
{
  const std::vector<kxString>& paths = GetPaths();
  // Starts at 1 because each path is paired with its predecessor. Neighbours always differ in i %
  // 37, so they share no folder below /data.
  for (auto _ : state)
    for (size_t i = 1; i < paths.size(); ++i)
      benchmark::DoNotOptimize(kxFileTools::GetRelativePath(paths[i - 1], paths[i]));
  // One pair fewer than paths; the unsigned subtraction needs a non-empty list.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (paths.size() - 1)));
}
BENCHMARK(RelativePaths)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
