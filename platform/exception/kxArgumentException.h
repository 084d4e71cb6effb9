#pragma once

#include "kxException.h"

// An argument the caller passed is not acceptable.
class kxArgumentException : public kxException
{
public:
  explicit kxArgumentException(std::string description);
  ~kxArgumentException() override;
};
