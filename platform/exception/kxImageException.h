#pragma once

#include "kxException.h"

// An image could not be described or processed.
class kxImageException : public kxException
{
public:
  explicit kxImageException(std::string description);
  ~kxImageException() override;
};
