#pragma once

#include <benchmark/benchmark.h>

#include "kxBenchProgramSandbox.h"
#include "kxTestSandbox.h"
#include "kxVoximaFileConverterApplicationQt.h"

// Runs the benchmarks the command line names under the program's
// application object, which `application` points to meanwhile, inside the
// program's sandbox (kxEnterProgramSandbox).
inline void kxRunBenchmarksInApplication(int argc, char** argv,
                                         kxVoximaFileConverterApplicationQt*& application)
{
  benchmark::Initialize(&argc, argv);
  kxEnterProgramSandbox();
  {
    int programArgc = 1;
    kxVoximaFileConverterApplicationQt program(programArgc, argv);
    application = &program;
    benchmark::RunSpecifiedBenchmarks();
    application = nullptr;
  }
  kxTestSandbox::Leave();
}
