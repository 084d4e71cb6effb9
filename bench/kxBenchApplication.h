#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include <QDir>

#include <benchmark/benchmark.h>

#include "kxTestSandbox.h"
#include "kxVoximaFileConverterApplicationQt.h"

// Runs the benchmarks the command line names under the program's
// application object, which `application` points to meanwhile, inside the
// sandbox; the web service is a loopback port nobody listens on and the
// first-run consent is declined.
inline void kxRunBenchmarksInApplication(int argc, char** argv,
                                         kxVoximaFileConverterApplicationQt*& application)
{
  benchmark::Initialize(&argc, argv);
  kxTestSandbox::Enter();
  const std::string settings = std::string(std::getenv("XDG_CONFIG_DIRS")) + "/Tarnhold";
  QDir().mkpath(QString::fromStdString(settings));
  std::ofstream(settings + "/Voxima File Converter x64 10.2.ForcedSettings.conf")
    << "[DataCollection]\nUsageDataEnabled=false\n";
  setenv("KX_WEB_SERVICE_HOST", "127.0.0.1:1", 1);
  {
    int programArgc = 1;
    kxVoximaFileConverterApplicationQt program(programArgc, argv);
    application = &program;
    benchmark::RunSpecifiedBenchmarks();
    application = nullptr;
  }
  kxTestSandbox::Leave();
}
