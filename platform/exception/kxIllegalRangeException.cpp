/*
 * Reports as "kxIllegalRange" through GetName, while what() returns the description.
 */
#include "kxIllegalRangeException.h"

#include <utility>

kxIllegalRangeException::kxIllegalRangeException(std::string description)
  : kxException("kxIllegalRange", std::move(description))
{
}

kxIllegalRangeException::~kxIllegalRangeException() = default;
