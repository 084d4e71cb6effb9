// Describing many inputs: one converter process for all of them through the
// driver (list file), against one tiffinfo process per file, and the bare
// converter run with the same list file, so that the driver's own share of
// the first shows as the difference of the two.

#include <stdlib.h>
#include <tiffio.h>

#include <fstream>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "kxEnv.h"
#include "kxEnvFactory.h"
#include "kxEnvImplBase.h"
#include "kxImageInspector.h"
#include "kxProcessRunner.h"
#include "kxVoximaFileConverterSysInfoPC.h"

namespace
{
constexpr int kFileCount = 1000;

// Only the system information is needed: it names the list file.
class cBenchFactory : public kxEnvFactory
{
public:
  kxProgressDisplay* CreateProgressDisplaySubject() override { return nullptr; }
  kxBusyDisplay* CreateBusyDisplay() override { return nullptr; }
  kxInfoDisplayImpl* CreateInfoDisplay() override { return nullptr; }
  kxSysInfo* CreateSysInfo() override { return new kxVoximaFileConverterSysInfoPC(); }
  kxStandardPaths* CreateStandardPaths() override { return nullptr; }
  kxHostInfo* CreateHostInfo() override { return nullptr; }
  kxDebugInfo* CreateDebugInfo() override { return nullptr; }
  void* CreateReserved1() override { return nullptr; }
  void* CreateReserved2() override { return nullptr; }
  void* CreateFileReaderFactory() override { return nullptr; }
  void* CreateFileWriterFactory() override { return nullptr; }
  void* CreateReserved3() override { return nullptr; }
  void* CreateFileWriterMovieFactory() override { return nullptr; }
  kxDlgEditBox* CreateDlgEditBox(const kxString&, int32_t) override { return nullptr; }
  kxDlgSelectBox* CreateDlgSelectBox(const kxString&) override { return nullptr; }
};

kxString ConverterPath()
{
  if (const char* path = getenv("KX_CONVERTER"))
    return path;
#ifdef KX_CONVERTER_PATH
  return KX_CONVERTER_PATH;
#else
  return "";
#endif
}

void WriteTiff(const kxString& path)
{
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff)
    return;
  const uint32_t side = 64;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, side);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, side);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, side);
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 50000.0f);
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 50000.0f);
  std::vector<uint8_t> pixels(side * side, 7);
  TIFFWriteEncodedStrip(tiff, 0, pixels.data(), static_cast<tmsize_t>(pixels.size()));
  TIFFClose(tiff);
}

// The generated inputs, made once per run.
const std::vector<kxString>& Inputs()
{
  static const std::vector<kxString> inputs = [] {
    const char* temp = getenv("TMPDIR");
    kxString pattern = kxString(temp && *temp ? temp : "/tmp") + "/kxConverterDriverBench-XXXXXX";
    std::vector<kxString> made;
    if (!mkdtemp(pattern.data()))
      return made;
    for (int i = 0; i < kFileCount; ++i)
    {
      made.push_back(pattern + "/cells_" + std::to_string(i) + ".tif");
      WriteTiff(made.back());
    }
    static cBenchFactory factory;
    kxEnv::SetEnvImpl(kxEnvImplBase::Instance());
    kxEnv::SetFactory(&factory);
    return made;
  }();
  return inputs;
}

// The inputs in a list file of the converter's form, for the bare run.
const kxString& ListFile()
{
  static const kxString path = [] {
    const std::vector<kxString>& inputs = Inputs();
    const kxString file = inputs.empty() ? kxString() : inputs.front() + ".list";
    std::ofstream stream(file, std::ios::binary);
    for (const kxString& input : inputs)
      stream << input << '\n';
    return file;
  }();
  return path;
}

void BM_DriverOneConverterForAll(benchmark::State& state)
{
  const kxString converter = ConverterPath();
  if (converter.empty())
  {
    state.SkipWithError("no converter: set KX_CONVERTER");
    return;
  }
  const std::vector<kxString>& inputs = Inputs();
  for (auto _ : state)
  {
    kxImageInspector::cCache cache = kxImageInspector::CreateCache(inputs, {}, converter);
    std::vector<kxImageDescriptor> descriptors;
    if (!kxImageInspector::GetCachedImageDescriptors(cache, inputs.back(), descriptors) ||
        descriptors.empty())
      state.SkipWithError("the last input was not described");
  }
  state.counters["files"] = static_cast<double>(inputs.size());
}

void BM_ConverterAloneWithListFile(benchmark::State& state)
{
  const kxString converter = ConverterPath();
  if (converter.empty())
  {
    state.SkipWithError("no converter: set KX_CONVERTER");
    return;
  }
  const kxString& list = ListFile();
  for (auto _ : state)
  {
    kxProcessRunner::cRequest request;
    request.mProgram = converter;
    request.mArguments = {"-d", "-l", "none", "-i", list, "-mi"};
    benchmark::DoNotOptimize(kxProcessRunner::Run(request).mStandardOutput.size());
  }
}

void BM_TiffinfoPerFile(benchmark::State& state)
{
  const std::vector<kxString>& inputs = Inputs();
  for (auto _ : state)
    for (const kxString& input : inputs)
    {
      kxProcessRunner::cRequest request;
      request.mProgram = "/usr/bin/tiffinfo";
      request.mArguments = {input};
      benchmark::DoNotOptimize(kxProcessRunner::Run(request).mStandardOutput.size());
    }
}
}  // namespace

BENCHMARK(BM_DriverOneConverterForAll)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ConverterAloneWithListFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TiffinfoPerFile)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
