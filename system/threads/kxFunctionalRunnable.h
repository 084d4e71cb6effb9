#pragma once

#include <functional>

#include "kxRunnable.h"

// A runnable that calls a function; an empty function throws
// std::bad_function_call from Run.
class kxFunctionalRunnable : public kxRunnable
{
public:
  explicit kxFunctionalRunnable(std::function<void()> function);

  void Run() override;

private:
  std::function<void()> mFunction;
};
