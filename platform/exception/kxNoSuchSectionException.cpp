#include "kxNoSuchSectionException.h"

#include <utility>

kxNoSuchSectionException::kxNoSuchSectionException(std::string description)
  : kxException("kxNoSuchSection", std::move(description))
{
}

kxNoSuchSectionException::~kxNoSuchSectionException() = default;
