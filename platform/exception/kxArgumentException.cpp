/*
 * Passes the description on to the base under the name "kxArgument".
 */
#include "kxArgumentException.h"

#include <utility>

kxArgumentException::kxArgumentException(std::string description)
  : kxException("kxArgument", std::move(description))
{
}

kxArgumentException::~kxArgumentException() = default;
