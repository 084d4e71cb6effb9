#include "kxTestSandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
  testing::InitGoogleMock(&argc, argv);
  kxTestSandbox::Enter();
  int result = RUN_ALL_TESTS();
  kxTestSandbox::Leave();
  return result;
}
