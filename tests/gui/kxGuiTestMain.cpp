#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxGuiTestSupport.h"
#include "kxTestSandbox.h"
#include "kxVoximaFileConverterApplicationQt.h"

namespace
{
kxVoximaFileConverterApplicationQt* gApplication = nullptr;
}

kxVoximaFileConverterApplicationQt& kxTestApplication()
{
  return *gApplication;
}

// The program's own application object is the tests' QApplication: the
// sandbox first, so that it sees only the sandbox's folders and settings.
int main(int argc, char** argv)
{
  testing::InitGoogleMock(&argc, argv);
  kxTestSandbox::Enter();
  int result = 0;
  {
    int programArgc = 1;
    kxVoximaFileConverterApplicationQt application(programArgc, argv);
    gApplication = &application;
    result = RUN_ALL_TESTS();
    gApplication = nullptr;
  }
  kxTestSandbox::Leave();
  return result;
}
