// Reading a 1024 x 1024 x 128 16-bit stack (256 MiB) through the image
// source in bands of 16 rows, as the .vxf writer asks for them: uncompressed
// with one strip per plane, and Deflate in strips of 64 rows. The input is
// read from the page cache; the figure is the reader's own cost.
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

namespace
{
constexpr uint32_t kSide = 1024;
constexpr uint32_t kPlanes = 128;
constexpr uint32_t kBandRows = 16;

// The stack stored with `compression`, written once per run.
std::string Stack(uint16_t compression)
{
  static const kxBenchFolder folder("kxTiffReadBench");
  const std::string path = folder.GetPath() + "stack" + std::to_string(compression) + ".tif";
  if (access(path.c_str(), F_OK) == 0)
    return path;
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff)
    return "";
  const uint32_t rowsPerStrip = compression == COMPRESSION_NONE ? kSide : 64;
  std::vector<uint16_t> rows(static_cast<size_t>(kSide) * rowsPerStrip);
  for (uint32_t page = 0; page < kPlanes; ++page)
  {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    for (uint32_t strip = 0; strip < kSide / rowsPerStrip; ++strip)
    {
      // Smooth values with some noise, so that Deflate has work to do.
      for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<uint16_t>(100 + (i % kSide + page) % 512 + (i * 2654435761u >> 28));
      TIFFWriteEncodedStrip(tiff, strip, rows.data(), static_cast<tmsize_t>(rows.size() * 2));
    }
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
  return path;
}

void ReadStack(benchmark::State& state)
{
  const std::string input = Stack(static_cast<uint16_t>(state.range(0)));
  std::vector<uint16_t> band(static_cast<size_t>(kSide) * kBandRows);
  for (auto _ : state)
  {
    std::unique_ptr<kxImageSource> source = kxOpenImageSource(input, 0, "", nullptr);
    for (uint64_t z = 0; z < kPlanes; ++z)
      for (uint64_t row = 0; row < kSide; row += kBandRows)
        source->ReadRows(0, 0, z, row, kBandRows, band.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * kPlanes * 2);
}
} // namespace

BENCHMARK(ReadStack)
  ->Arg(COMPRESSION_NONE)
  ->Arg(COMPRESSION_ADOBE_DEFLATE)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime();
BENCHMARK_MAIN();
