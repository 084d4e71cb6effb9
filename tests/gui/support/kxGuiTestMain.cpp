#include <cstdlib>
#include <fstream>

#include <sys/stat.h>

#include <QDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxGuiTestSupport.h"
#include "kxTestSandbox.h"
#include "kxVoximaFileConverterApplicationQt.h"

namespace
{
kxVoximaFileConverterApplicationQt* gApplication = nullptr;

// The consent is declined by the administrator's layer, so that neither
// this program nor the real one it starts stops at the first-run dialog, and
// the web service is a loopback port nobody listens on.
void DeclineWebServiceUse()
{
  const std::string folder = std::string(std::getenv("XDG_CONFIG_DIRS")) + "/Tarnhold";
  QDir().mkpath(QString::fromStdString(folder));
  const std::string file = folder + "/Voxima File Converter x64 10.2.ForcedSettings.conf";
  std::ofstream(file) << "[DataCollection]\nUsageDataEnabled=false\n";
  // Settings that others could change are not read, whatever the umask.
  ::chmod(folder.c_str(), 0755);
  ::chmod(file.c_str(), 0644);
  setenv("KX_WEB_SERVICE_HOST", "127.0.0.1:1", 1);
}
} // namespace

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
  DeclineWebServiceUse();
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
