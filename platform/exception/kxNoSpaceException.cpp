#include "kxNoSpaceException.h"

#include <cerrno>

kxNoSpaceException::kxNoSpaceException(std::string description)
  : kxFileIOException(std::move(description))
{
}

kxNoSpaceException::~kxNoSpaceException() = default;

bool kxNoSpaceException::IsNoSpace(int systemError)
{
  return systemError == ENOSPC || systemError == EDQUOT;
}
