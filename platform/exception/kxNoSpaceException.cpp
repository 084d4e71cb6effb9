#include "kxNoSpaceException.h"

#include <cerrno>
#include <utility>

kxNoSpaceException::kxNoSpaceException(std::string description)
  : kxFileIOException(std::move(description))
{
}

kxNoSpaceException::~kxNoSpaceException() = default;

void kxNoSpaceException::Throw(int systemError, std::string description)
{
  if (systemError == ENOSPC || systemError == EDQUOT)
    throw kxNoSpaceException(std::move(description));
  throw kxFileIOException(std::move(description));
}
