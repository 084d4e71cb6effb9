#pragma once

#include <string>

#include <gtest/gtest.h>

// Names each row of a test table after its mName, so that a failing row
// shows in the test's own name.
struct kxTestRowName
{
  template <class T>
  std::string operator()(const testing::TestParamInfo<T>& info) const
  {
    return info.param.mName;
  }
};
