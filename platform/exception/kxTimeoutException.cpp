#include "kxTimeoutException.h"

#include <utility>

kxTimeoutException::kxTimeoutException(std::string description)
  : kxException("kxTimeout", std::move(description))
{
}

kxTimeoutException::~kxTimeoutException() = default;
