// The core's cost of taking inputs: AddFiles over 1,000 and 10,000 files
// described by a converter that answers at once without opening them, so
// that nearly all of the time is the core's own (reading the answers,
// readers, duplicate tests, output names, routing). "distinct" inputs have
// names of their own; "sameBase" inputs differ only in their extension, so
// every output name has to step past all the names handed out before it;
// "folder" gives the distinct inputs as the folder that holds them, which
// the core lists itself.
// The per-input time must stay flat from 1,000 to 10,000.
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include <benchmark/benchmark.h>
#include <gmock/gmock.h>

#include "kxEnv.h"
#include "kxBenchEnvFactory.h"
#include "kxEnvFactory.h"
#include "kxEnvImplBase.h"
#include "kxEnvUtils.h"
#include "kxFileTools.h"
#include "kxMockEnvUtils.h"
#include "kxVoximaFileConverterApplication.h"
#include "kxVoximaFileConverterSysInfoPC.h"

namespace
{
// One image per input, whatever the input holds: a single awk process
// answers the whole list file.
const char* const kFastConverter =
  "#!/bin/sh\n"
  "while [ $# -gt 0 ] && [ \"$1\" != -i ]; do shift; done\n"
  "[ $# -gt 0 ] && shift\n"
  "if [ $# -eq 2 ] && [ \"$2\" = -mi ]; then set -- \"$1\"; else printf '%s\\n' \"$@\" > "
  "\"$TMPDIR/args\"; "
  "set -- \"$TMPDIR/args\"; fi\n"
  "exec awk -v c=\"$0\" '{ printf \"<?xml version=\\\"1.0\\\" encoding=\\\"UTF-8\\\"?>\\n<Images>\\n"
  "<File path=\\\"%s\\\"/>\\n<Image path=\\\"%s\\\" baseFileName=\\\"%s\\\" dataSetName=\\\"d\\\" "
  "imageIndex=\\\"0\\\" isNative=\\\"false\\\" fileformat=\\\"TIFF\\\" fileconverter=\\\"%s\\\" "
  "isSeriesConfigurable=\\\"false\\\" isSceneConfigurable=\\\"false\\\" DimensionSequence=\\\"0 1 2 3 "
  "4\\\" "
  "DataSizeV=\\\"64 64 1 1 1\\\" ExtentMin=\\\"0 0 0\\\" ExtentMax=\\\"32 32 0\\\" "
  "ForcedVoxelSize=\\\"0 0 0\\\">\\n<FilesDependencies>\\n<Dependency value=\\\"%s\\\"/>\\n"
  "</FilesDependencies>\\n</Image>\\n</Images>\\n\", $0, $0, $0, c, $0 }' \"$1\"\n";

kxString MakeFolder(const kxString& name)
{
  const char* temp = getenv("TMPDIR");
  kxString pattern =
    kxString(temp && *temp ? temp : "/tmp") + "/kxApplicationCoreBench-" + name + "-XXXXXX";
  if (!mkdtemp(pattern.data()))
    return "";
  return pattern + "/";
}

// The program's folder with the converter, set up once per run.
void InstallEnvironment()
{
  static const bool installed = [] {
    const kxString program = MakeFolder("program");
    std::ofstream(program + "VoximaConvert") << kFastConverter;
    chmod((program + "VoximaConvert").c_str(), 0755);
    static kxBenchEnvFactory factory;
    kxEnv::SetEnvImpl(kxEnvImplBase::Instance());
    kxEnv::SetFactory(&factory);
    auto* utils = new testing::NiceMock<kxMockEnvUtilsImpl>();
    testing::Mock::AllowLeak(utils);
    ON_CALL(*utils, GetExecutablePath()).WillByDefault(testing::Return(program));
    kxEnvUtils::SetEnvUtilsImpl(utils);
    return true;
  }();
  (void)installed;
}

// `count` empty input files; with `sameBase` all named "cells" with an
// extension of their own.
kxStringList MakeInputs(int64_t count, bool sameBase)
{
  const kxString folder = MakeFolder(sameBase ? "same" : "distinct");
  kxStringList inputs;
  for (int64_t i = 0; i < count; ++i)
  {
    // Letters, not digits: numbered names would read as a file series.
    const kxString letters = {char('a' + i / 676 % 26), char('a' + i / 26 % 26), char('a' + i % 26),
                              char('a' + i / 17576 % 26)};
    inputs.push_back(folder + (sameBase ? "cells.t" + letters : "cells_" + letters + ".tif"));
    std::ofstream(inputs.back()) << "x";
  }
  return inputs;
}

void AddFiles(benchmark::State& state, bool sameBase, bool asFolder)
{
  InstallEnvironment();
  const kxStringList inputs = MakeInputs(state.range(0), sameBase);
  const kxStringList given = asFolder ? kxStringList{kxFileTools::GetParentPath(inputs.front())} : inputs;
  kxVoximaFileConverterApplication core;
  for (auto _ : state)
  {
    core.AddFiles(given);
    state.PauseTiming();
    if (core.GetNumberOfFiles() != inputs.size())
      state.SkipWithError("not every input was listed");
    core.RemoveAllFiles();
    state.ResumeTiming();
  }
  state.counters["per_input_us"] =
    benchmark::Counter(static_cast<double>(state.range(0)) / 1e6,
                       benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK_CAPTURE(AddFiles, distinct, false, false)
  ->Arg(1000)
  ->Arg(10000)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime();
BENCHMARK_CAPTURE(AddFiles, sameBase, true, false)
  ->Arg(1000)
  ->Arg(10000)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime();
BENCHMARK_CAPTURE(AddFiles, folder, false, true)
  ->Arg(1000)
  ->Arg(10000)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime();

BENCHMARK_MAIN();
