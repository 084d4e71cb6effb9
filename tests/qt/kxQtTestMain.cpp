#include <QApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxTestSandbox.h"

// The widget tests' main: the sandbox first, so that the application sees
// only the sandbox's folders, then the one QApplication of the program.
int main(int argc, char** argv)
{
  testing::InitGoogleMock(&argc, argv);
  kxTestSandbox::Enter();
  int result = 0;
  {
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Tarnhold");
    QApplication::setApplicationName("Voxima File Converter x64 10.2");
    result = RUN_ALL_TESTS();
  }
  kxTestSandbox::Leave();
  return result;
}
