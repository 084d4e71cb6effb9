/*
 * Carries the name "kxInterrupted", which tells a cancellation from other kxException errors.
 */
#include "kxInterruptedException.h"

#include <utility>

kxInterruptedException::kxInterruptedException(std::string description)
  : kxException("kxInterrupted", std::move(description))
{
}

kxInterruptedException::~kxInterruptedException() = default;
