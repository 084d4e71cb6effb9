/*
 * Fixes the name to "kxFileIO" and forwards the description.
 */
#include "kxFileIOException.h"

#include <utility>

kxFileIOException::kxFileIOException(std::string description)
  : kxException("kxFileIO", std::move(description))
{
}

kxFileIOException::~kxFileIOException() = default;
