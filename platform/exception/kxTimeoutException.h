#pragma once

#include "kxException.h"

// A wait ran out of time: a child stopped answering, say.
class kxTimeoutException : public kxException
{
public:
  explicit kxTimeoutException(std::string description);
  ~kxTimeoutException() override;
};
