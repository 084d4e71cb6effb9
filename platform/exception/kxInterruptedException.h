#pragma once

#include "kxException.h"

// The user or the program cancelled a running operation.
class kxInterruptedException : public kxException
{
public:
  explicit kxInterruptedException(std::string description);
  ~kxInterruptedException() override;
};
