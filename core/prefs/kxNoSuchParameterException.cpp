#include "kxNoSuchParameterException.h"

#include <utility>

kxNoSuchParameterException::kxNoSuchParameterException(std::string description)
  : kxException("kxNoSuchParameter", std::move(description))
{
}

kxNoSuchParameterException::~kxNoSuchParameterException() = default;
