#pragma once

#include <functional>
#include <iostream>
#include <sstream>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxNotSupportedException.h"
#include "kxString.h"

// A static facade keeps its first implementation for the rest of the
// process, so the facade tests rely on ctest running every test in a process
// of its own.

// One facade operation: the expectation that the implementation `Mock` is
// reached with the same arguments, and the call through the facade, which
// checks that the implementation's result comes back unchanged.
template <class Mock>
struct kxFacadeOperation
{
  const char* mName;
  std::function<void(Mock&)> mExpect;
  std::function<void()> mCall;
};

// The failure text of a call; empty when it did not throw
// kxNotSupportedException.
inline kxString kxFailureOf(const std::function<void()>& call)
{
  try
  {
    call();
  }
  catch (const kxNotSupportedException& e)
  {
    return e.GetDescription();
  }
  return kxString();
}

// Runs `action` and returns what it wrote to the standard error stream.
inline kxString kxCaptureStandardError(const std::function<void()>& action)
{
  std::ostringstream captured;
  std::streambuf* saved = std::cerr.rdbuf(captured.rdbuf());
  action();
  std::cerr.rdbuf(saved);
  return captured.str();
}

// A strict mock of `Mock` installed through `install` on first use; it lives
// as long as the facade that holds it.
template <class Mock, class Impl>
Mock& kxInstallMock(void (*install)(Impl*))
{
  static Mock* mock = [install] {
    auto* created = new testing::StrictMock<Mock>();
    testing::Mock::AllowLeak(created);
    install(created);
    return created;
  }();
  return *mock;
}

// Calls every operation through the facade and checks that exactly the
// expected operation of the implementation was reached.
template <class Mock>
void kxExpectEachForwarded(Mock& mock, const std::vector<kxFacadeOperation<Mock>>& operations)
{
  for (const auto& operation : operations)
  {
    SCOPED_TRACE(operation.mName);
    operation.mExpect(mock);
    operation.mCall();
    testing::Mock::VerifyAndClearExpectations(&mock);
  }
}
