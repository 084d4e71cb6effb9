#pragma once

#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxInternetSessionQt.h"
#include "kxPreferencesApplication.h"
#include "kxTestSandbox.h"
#include "kxThreadBridgeQt.h"
#include "kxVersionApplication.h"
#include "kxWebTestService.h"

// The main of the web test programs: the sandbox first, then the one Qt
// application object, the GUI-thread bridge, the application preferences and
// the session factory; the loopback service starts with the first test that
// asks for it.
template <class cApplication>
int kxRunWebTests(int argc, char** argv)
{
  testing::InitGoogleMock(&argc, argv);
  kxTestSandbox::Enter();
  // No proxy of the machine may reach the tests.
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY", "no_proxy", "NO_PROXY"})
    unsetenv(name);
  int result = 0;
  {
    cApplication application(argc, argv);
    // Installed for the rest of the process, as the program does: notices
    // still running at exit may yet hand work to it.
    kxThreadBridge::SetInstance(new kxThreadBridgeQt);
    cApplication::setOrganizationName("Tarnhold");
    cApplication::setApplicationName("Voxima File Converter x64 10.2");
    kxVersionApplication::Init("Voxima File Converter", 10, 2, 1, "", "2026-12-01");
    kxPreferencesApplication::GetInstance();
    kxInternetSessionQt::RegisterFactory();
    result = RUN_ALL_TESTS();
    kxWebTestService::Shutdown();
  }
  kxTestSandbox::Leave();
  return result;
}
