/*
 * Supplies the name "kxFileFormat"; the text comes from the thrower.
 */
#include "kxFileFormatException.h"

#include <utility>

kxFileFormatException::kxFileFormatException(std::string description)
  : kxException("kxFileFormat", std::move(description))
{
}

kxFileFormatException::~kxFileFormatException() = default;
