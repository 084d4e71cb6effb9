// Describing many inputs: one converter process for all of them through the
// driver (list file), against one tiffinfo process per file. The driver's own
// share shows twice: against the bare converter run with the same list file,
// and, steadier, as the driver over a stand-in that only prints the stored
// answer, less that stand-in's bare run.

#include <stdlib.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <fstream>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "kxBenchEnvFactory.h"
#include "kxConverterClient.h"
#include "kxEnv.h"
#include "kxEnvFactory.h"
#include "kxEnvImplBase.h"
#include "kxImageInspector.h"
#include "kxProcessRunner.h"
#include "kxVoximaFileConverterSysInfoPC.h"

namespace
{
constexpr int kFileCount = 1000;

kxString ConverterPath()
{
  if (const char* path = getenv("KX_CONVERTER"))
    return path;
  return KX_CONVERTER_PATH;
}

bool HasConverter(benchmark::State& state)
{
  if (!ConverterPath().empty())
    return true;
  state.SkipWithError("no converter: set KX_CONVERTER");
  return false;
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
      // Letters, not digits: numbered names would form one file series.
      const kxString name = {char('a' + i / 676), char('a' + i / 26 % 26), char('a' + i % 26)};
      made.push_back(pattern + "/cells_" + name + ".tif");
      WriteTiff(made.back());
    }
    static kxBenchEnvFactory factory;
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
  if (!HasConverter(state))
    return;
  const kxString converter = ConverterPath();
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
  if (!HasConverter(state))
    return;
  const kxString converter = ConverterPath();
  const kxString& list = ListFile();
  for (auto _ : state)
  {
    benchmark::DoNotOptimize(
      kxConverterClient(converter).DescribeList(list, "", {}).mStandardOutput.size());
  }
}

// A stand-in converter that prints the real converter's stored answer for
// all inputs: the driver over it, less its bare run, is the driver's own work.
const kxString& StoredAnswerConverter()
{
  static const kxString path = [] {
    const kxString& list = ListFile();
    std::ofstream(list + ".answer", std::ios::binary)
      << kxConverterClient(ConverterPath()).DescribeList(list, "", {}).mStandardOutput;
    const kxString script = list + ".sh";
    std::ofstream(script) << "#!/bin/sh\nexec cat '" << list << ".answer'\n";
    chmod(script.c_str(), 0755);
    return script;
  }();
  return path;
}

void BM_DriverOverStoredAnswer(benchmark::State& state)
{
  if (!HasConverter(state))
    return;
  const std::vector<kxString>& inputs = Inputs();
  const kxString& converter = StoredAnswerConverter();
  for (auto _ : state)
    benchmark::DoNotOptimize(kxImageInspector::CreateCache(inputs, {}, converter));
}

void BM_StoredAnswerAlone(benchmark::State& state)
{
  if (!HasConverter(state))
    return;
  const kxString& converter = StoredAnswerConverter();
  for (auto _ : state)
  {
    kxProcessRunner::cRequest request;
    request.mProgram = converter;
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
} // namespace

BENCHMARK(BM_DriverOneConverterForAll)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ConverterAloneWithListFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DriverOverStoredAnswer)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StoredAnswerAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TiffinfoPerFile)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
