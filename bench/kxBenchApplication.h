#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include <QDir>

#include <benchmark/benchmark.h>

#include "kxTestSandbox.h"
#include "kxVoximaFileConverterApplicationQt.h"

// Runs `run` with the program's application object, made inside the tests'
// sandbox (a throw-away HOME) where the web service is a loopback port nobody
// listens on and the first-run consent is declined.
template <class TRun>
void kxRunInProgram(char** argv, TRun run)
{
  kxTestSandbox::Enter();
  const std::string settings = std::string(std::getenv("XDG_CONFIG_DIRS")) + "/Tarnhold";
  QDir().mkpath(QString::fromStdString(settings));
  std::ofstream(settings + "/Voxima File Converter x64 10.2.ForcedSettings.conf")
    << "[DataCollection]\nUsageDataEnabled=false\n";
  setenv("KX_WEB_SERVICE_HOST", "127.0.0.1:1", 1);
  {
    int programArgc = 1;
    kxVoximaFileConverterApplicationQt program(programArgc, argv);
    run(program);
  }
  kxTestSandbox::Leave();
}

// Runs the benchmarks the command line names under the program's
// application object (kxRunInProgram), which `application` points to
// meanwhile.
inline void kxRunBenchmarksInApplication(int argc, char** argv,
                                         kxVoximaFileConverterApplicationQt*& application)
{
  benchmark::Initialize(&argc, argv);
  kxRunInProgram(argv, [&](kxVoximaFileConverterApplicationQt& program) {
    application = &program;
    benchmark::RunSpecifiedBenchmarks();
    application = nullptr;
  });
}
