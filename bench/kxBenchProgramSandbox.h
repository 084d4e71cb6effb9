#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include <QDir>

#include "kxTestSandbox.h"

// Enters the tests' sandbox (a throw-away HOME) for a benchmark that makes
// the program's application object: the web service is a loopback port
// nobody listens on and the first-run consent is declined.
inline void kxEnterProgramSandbox()
{
  kxTestSandbox::Enter();
  const std::string settings = std::string(std::getenv("XDG_CONFIG_DIRS")) + "/Tarnhold";
  QDir().mkpath(QString::fromStdString(settings));
  std::ofstream(settings + "/Voxima File Converter x64 10.2.ForcedSettings.conf")
    << "[DataCollection]\nUsageDataEnabled=false\n";
  setenv("KX_WEB_SERVICE_HOST", "127.0.0.1:1", 1);
}
