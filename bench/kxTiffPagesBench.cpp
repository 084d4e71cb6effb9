// Plain multi-page TIFFs of small pages (16 x 16, uint8): reading every plane
// through the image source, converting the file with the built converter
// (compression 0, one thread) and describing it. Each should take time in
// proportion to the pages: compare the 1,000- and 4,000-page figures.
#include <stdlib.h>
#include <tiffio.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kxBenchFolder.h"
#include "kxImageSource.h"
#include "kxOpenImageSource.h"
#include "kxProcessRunner.h"
#include "kxTiffInspector.h"

namespace
{
// Serves as width, height and rows per strip, so a page is one strip of 16 x 16 = 256 bytes and a
// buffer of that size holds a whole plane.
constexpr uint32_t kSide = 16;

const std::string& Folder()
{
  // Built at the first call and kept until the program exits, so the returned reference stays
  // valid and the benchmarks share one folder.
  static const kxBenchFolder folder("kxTiffPagesBench");
  return folder.GetPath();
}

// The stack of `pages` pages, written once per run.
std::string Stack(int64_t pages)
{
  const std::string path = Folder() + "pages" + std::to_string(pages) + ".tif";
  // The library may call a benchmark function several times to settle its iteration count; a file
  // already there is reused, whichever benchmark wrote it.
  if (access(path.c_str(), F_OK) == 0)
    return path;
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff)
    return "";
  std::vector<uint8_t> pixels(kSide * kSide);
  for (int64_t page = 0; page < pages; ++page)
  {
    // TIFFWriteDirectory ends a page and starts an empty directory, so the tags have to be set
    // again for each page.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kSide);
    // The cast wraps at 256: pixel 0 of page 300 is 44. Neighbouring pages therefore differ in
    // every pixel.
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<uint8_t>(page + i);
    TIFFWriteEncodedStrip(tiff, 0, pixels.data(), static_cast<tmsize_t>(pixels.size()));
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
  return path;
}

void ReadAllPlanes(benchmark::State& state)
{
  const std::string input = Stack(state.range(0));
  std::vector<uint8_t> plane(kSide * kSide);
  for (auto _ : state)
  {
    // Opened inside the timed loop, so the cost of opening the file counts along with the reads.
    std::unique_ptr<kxImageSource> source = kxOpenImageSource(input, 0, "", nullptr);
    for (uint64_t z = 0; z < source->GetGeometry().mSizeZ; ++z)
      source->ReadRows(0, 0, z, 0, kSide, plane.data());
  }
  state.counters["pages"] = static_cast<double>(state.range(0));
}

void ConvertWithTheConverter(benchmark::State& state)
{
  const std::string input = Stack(state.range(0));
  const std::string output = Folder() + "out.vxf";
  kxProcessRunner::cRequest request;
  // The environment variable, when set, takes precedence over the path compiled in.
  request.mProgram = getenv("KX_CONVERTER") ? getenv("KX_CONVERTER") : KX_CONVERTER_PATH;
  request.mArguments = {"--convert", "-i", input, "-o", output, "--compression", "0", "--threads", "1"};
  for (auto _ : state)
  {
    unlink(output.c_str());
    if (!kxProcessRunner::Run(request).IsSuccess())
      state.SkipWithError("the conversion failed");
  }
  unlink(output.c_str());
  state.counters["pages"] = static_cast<double>(state.range(0));
}

void Describe(benchmark::State& state)
{
  const std::string input = Stack(state.range(0));
  for (auto _ : state)
  {
    // A new inspector per iteration, so no state kept in the object carries over to the next one.
    kxTiffInspector inspector;
    benchmark::DoNotOptimize(inspector.Describe(input).size());
  }
  state.counters["pages"] = static_cast<double>(state.range(0));
}
} // namespace

// Time in proportion to the pages makes the second figure about four times the first; quadratic
// cost would make it about sixteen times.
BENCHMARK(ReadAllPlanes)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall-clock time matters here: the conversion runs in another process, whose CPU time is not in
// this one's.
BENCHMARK(ConvertWithTheConverter)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Describe)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
