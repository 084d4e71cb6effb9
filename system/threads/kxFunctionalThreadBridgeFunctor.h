#pragma once

#include <functional>

#include "kxThreadBridge.h"

// A bridge functor that calls a function; an empty function throws
// std::bad_function_call when executed.
class kxFunctionalThreadBridgeFunctor : public kxThreadBridge::cFunctor
{
public:
  explicit kxFunctionalThreadBridgeFunctor(std::function<void()> function);

  void Execute() override;

private:
  std::function<void()> mFunction;
};
