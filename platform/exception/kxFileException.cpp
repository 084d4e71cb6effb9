/*
 * Marks an error with the name "kxFile" for GetName.
 */
#include "kxFileException.h"

#include <utility>

kxFileException::kxFileException(std::string description) : kxException("kxFile", std::move(description))
{
}

kxFileException::~kxFileException() = default;
