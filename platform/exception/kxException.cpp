/*
 * Stores both texts as its own copies and hands them out without copying.
 */
#include "kxException.h"

#include <utility>

kxException::kxException(std::string name, std::string description)
  : mName(std::move(name)), mDescription(std::move(description))
{
}

kxException::~kxException() = default;

const char* kxException::what() const noexcept
{
  // The pointer is valid only as long as this exception object lives.
  return mDescription.c_str();
}

const std::string& kxException::GetName() const noexcept
{
  return mName;
}

const std::string& kxException::GetDescription() const noexcept
{
  return mDescription;
}
