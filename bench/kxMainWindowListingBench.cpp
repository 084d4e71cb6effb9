// The main window's cost of listing a folder of 2,000 and 10,000 small
// TIFFs: "Add" is the whole addition (the real converter's answers, the
// core's analysis and the table), "List" only the drawing of the rows after
// it, each row a progress step of a shown status bar as in an addition. Both
// must grow linearly with the rows, also on a busy machine (listing-bench.sh
// runs them beside a CPU hog on every core). Runs with QT_QPA_PLATFORM=offscreen
// inside a throw-away HOME, next to the converter in bin/.
#include <fstream>
#include <iterator>

#include <QDir>

#include <benchmark/benchmark.h>

#include "kxBenchApplication.h"
#include "kxProgress.h"
#include "kxTestSandbox.h"
#include "kxTestTiffWriter.h"
#include "kxVoximaFileConverterApplicationQt.h"
#include "kxVoximaFileConverterMainWindowQt.h"

namespace
{
kxVoximaFileConverterApplicationQt* gApplication = nullptr;

// `count` copies of one small TIFF in a folder of their own.
std::string MakeFolderOfImages(int64_t count)
{
  const std::string folder = kxTestSandbox::MakeFolder("listing-" + std::to_string(count));
  kxTestTiffWriter().Write(folder + "first.tif");
  std::ifstream in(folder + "first.tif", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  for (int64_t i = 0; i < count; ++i)
  {
    // Letters, not digits: numbered names would make one file series.
    const std::string letters = {char('a' + i / 676 % 26), char('a' + i / 26 % 26), char('a' + i % 26),
                                 char('a' + i / 17576 % 26)};
    std::ofstream(folder + "image-" + letters + ".tif", std::ios::binary) << bytes;
  }
  QDir().remove(QString::fromStdString(folder + "first.tif"));
  return folder;
}

void SetRowCounter(benchmark::State& state)
{
  state.counters["per_row_us"] =
    benchmark::Counter(static_cast<double>(state.range(0)) / 1e6,
                       benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Add(benchmark::State& state)
{
  const std::string folder = MakeFolderOfImages(state.range(0));
  for (auto _ : state)
  {
    gApplication->AddFilesLocked({folder});
    state.PauseTiming();
    if (gApplication->GetNumberOfFiles() != static_cast<uint64_t>(state.range(0)))
      state.SkipWithError("not every file was listed");
    gApplication->RemoveAllFiles();
    state.ResumeTiming();
  }
  SetRowCounter(state);
}

void List(benchmark::State& state)
{
  gApplication->AddFilesLocked({MakeFolderOfImages(state.range(0))});
  kxVoximaFileConverterMainWindowQt* window = gApplication->GetMainWindow();
  for (auto _ : state)
  {
    // The addition's last level, as AddFiles opens it.
    kxProgress level(1, "Listing the files", true);
    if (window->ListFiles(0) != static_cast<uint64_t>(state.range(0)))
      state.SkipWithError("not every row was drawn");
  }
  gApplication->RemoveAllFiles();
  SetRowCounter(state);
}
} // namespace

BENCHMARK(Add)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(List)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
  kxRunBenchmarksInApplication(argc, argv, gApplication);
  return 0;
}
