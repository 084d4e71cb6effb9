#pragma once

#include <functional>
#include <memory>

#include <QApplication>
#include <QTimer>
#include <QWidget>

// Answers the next modal dialog once it is up: polls for the active modal
// widget and hands it to `answer`, which closes it.
inline void kxAnswerNextModal(std::function<void(QWidget*)> answer)
{
  // Only the pending timer owns the poll: it must not own itself, or it
  // would never be freed.
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [answer, weak = std::weak_ptr<std::function<void()>>(poll)] {
    if (QWidget* modal = QApplication::activeModalWidget())
      answer(modal);
    else if (auto self = weak.lock())
      QTimer::singleShot(5, [self] { (*self)(); });
  };
  QTimer::singleShot(0, [poll] { (*poll)(); });
}

#include <fstream>
#include <sstream>

#include <gmock/gmock.h>

#include "kxEnv.h"
#include "kxEventLogger.h"
#include "kxEventLoggerImpl.h"
#include "kxMockEnv.h"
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
