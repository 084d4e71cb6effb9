#pragma once

#include <functional>

#include "kxThreadBridge.h"

// A bridge call made of one function object.
class kxFunctionalThreadBridgeFunctor : public kxThreadBridge::cFunctor
{
public:
  explicit kxFunctionalThreadBridgeFunctor(std::function<void()> function);
  // An empty function object throws std::bad_function_call.
  void Execute() override;

private:
  std::function<void()> mFunction;
};
