// Numbered file series in one large folder: the bare listing against the
// series detection that lists, matches and sorts the same folder.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kxFileReaderSeriesAdjustable2Dialog.h"
#include "kxFileTools.h"
#include "kxSeriesList.h"

namespace
{
constexpr int kSizeT = 1000;
constexpr int kSizeZ = 100;

// 100,000 empty files scan_tTTTT_zZZ.tif in a fresh temporary folder,
// removed at exit.
const std::string& GetFolder()
{
  static const std::string folder = [] {
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/kxFileSeriesBench-XXXXXX";
    if (!mkdtemp(pattern.data()))
      std::abort();
    const std::string created = pattern + "/";
    char name[64];
    for (int t = 0; t < kSizeT; ++t)
      for (int z = 0; z < kSizeZ; ++z)
      {
        std::snprintf(name, sizeof name, "scan_t%04d_z%02d.tif", t, z);
        const int fd = open((created + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0)
          std::abort();
        close(fd);
      }
    std::atexit([] { std::filesystem::remove_all(GetFolder()); });
    return created;
  }();
  return folder;
}

const kxString kInput = "scan_t0000_z00.tif";

// The names of the folder as the system lists them.
void BareListing(benchmark::State& state)
{
  const std::string& folder = GetFolder();
  for (auto _ : state)
  {
    std::vector<std::string> names;
    DIR* directory = opendir(folder.c_str());
    while (const dirent* entry = readdir(directory))
      if (entry->d_name[0] != '.')
        names.emplace_back(entry->d_name);
    closedir(directory);
    benchmark::DoNotOptimize(names.data());
  }
}
BENCHMARK(BareListing)->Unit(benchmark::kMillisecond);

// The listing the detection uses: regular files only, links followed.
void ListRegularFiles(benchmark::State& state)
{
  const kxString folder = GetFolder();
  for (auto _ : state)
    benchmark::DoNotOptimize(kxFileTools::GetFiles(folder).size());
}
BENCHMARK(ListRegularFiles)->Unit(benchmark::kMillisecond);

void DetectAndSort(benchmark::State& state)
{
  const kxString input = GetFolder() + kInput;
  for (auto _ : state)
  {
    const kxSeriesList series(input, nullptr, 0);
    if (series.size() != static_cast<size_t>(kSizeT) * kSizeZ)
      state.SkipWithError("series incomplete");
    benchmark::DoNotOptimize(series.GetFileNames().size());
  }
}
BENCHMARK(DetectAndSort)->Unit(benchmark::kMillisecond);

// Everything the file-series model does for the input: detection, guessing,
// ranges and the layout.
void ModelSetup(benchmark::State& state)
{
  const kxString input = GetFolder() + kInput;
  kxFileReaderSeriesAdjustable2Dialog model;
  for (auto _ : state)
  {
    model.SetInputFile(input, nullptr);
    benchmark::DoNotOptimize(model.GetSizeT());
  }
}
BENCHMARK(ModelSetup)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
