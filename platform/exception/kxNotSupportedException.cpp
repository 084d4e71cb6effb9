#include "kxNotSupportedException.h"

#include <utility>

kxNotSupportedException::kxNotSupportedException(std::string description)
  : kxException("kxNotSupported", std::move(description))
{
}

kxNotSupportedException::~kxNotSupportedException() = default;
