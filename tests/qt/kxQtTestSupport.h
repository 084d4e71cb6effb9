#pragma once

#include <fstream>
#include <sstream>

#include <gmock/gmock.h>

#include "kxEnv.h"
#include "kxEventLogger.h"
#include "kxEventLoggerImpl.h"
#include "kxMockEnv.h"
#include "kxQtModalAnswer.h"
#include "kxTestSandbox.h"
#include "kxUsageTestEnvironment.h"

// Installs, once per process, a lenient environment whose factory serves
// usage logging, and returns it so that tests can expect its calls.
inline testing::NiceMock<kxMockEnvImpl>& kxInstallQtTestEnvironment()
{
  static testing::NiceMock<kxMockEnvImpl>* const env = [] {
    auto* made = new testing::NiceMock<kxMockEnvImpl>();
    auto* factory = new testing::NiceMock<kxMockEnvFactory>();
    testing::Mock::AllowLeak(made);
    testing::Mock::AllowLeak(factory);
    kxServeUsageTestFactory(*factory);
    ON_CALL(*made, GetFactory()).WillByDefault(testing::Return(factory));
    kxEnv::SetEnvImpl(made);
    return made;
  }();
  return *env;
}

// Switches the usage-event log on, into the sandbox, and reads it back.
class kxEventLogReader
{
public:
  kxEventLogReader()
  {
    static cHook hook;
    kxInstallQtTestEnvironment();
    kxEventLogger::SetImpl(&hook);
    kxEventLogger::SetEnabled(true);
  }

  static std::string Read()
  {
    std::ifstream file(kxEventLogger::GetLogDirectory() + kxEventLogger::GetLogFileName());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

private:
  class cHook : public kxEventLoggerImpl
  {
  public:
    kxString GetApplicationName() override { return "Converter"; }
    kxString GetLogPath() override { return kxTestSandbox::GetRoot() + "tmp/"; }
  };
};
