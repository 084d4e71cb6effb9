/*
 * Hands the base the name "kxImage" with the caller's description.
 */
#include "kxImageException.h"

#include <utility>

kxImageException::kxImageException(std::string description)
  : kxException("kxImage", std::move(description))
{
}

kxImageException::~kxImageException() = default;
