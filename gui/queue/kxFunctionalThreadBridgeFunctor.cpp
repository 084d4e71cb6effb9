/*
 * Keeps the function object it is given and calls it on Execute.
 */
#include "kxFunctionalThreadBridgeFunctor.h"

kxFunctionalThreadBridgeFunctor::kxFunctionalThreadBridgeFunctor(std::function<void()> function)
  : mFunction(std::move(function))
{
}

void kxFunctionalThreadBridgeFunctor::Execute()
{
  mFunction();
}
