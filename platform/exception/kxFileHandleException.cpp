/*
 * Sets the name "kxFileHandle" and moves the description into the base.
 */
#include "kxFileHandleException.h"

#include <utility>

kxFileHandleException::kxFileHandleException(std::string description)
  : kxException("kxFileHandle", std::move(description))
{
}

kxFileHandleException::~kxFileHandleException() = default;
