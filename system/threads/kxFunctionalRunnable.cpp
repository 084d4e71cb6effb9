#include "kxFunctionalRunnable.h"

kxFunctionalRunnable::kxFunctionalRunnable(std::function<void()> function)
  : mFunction(std::move(function))
{
}

void kxFunctionalRunnable::Run()
{
  mFunction();
}
