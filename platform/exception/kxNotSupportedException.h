#pragma once

#include "kxException.h"

// The operation is not available (for example no implementation is installed).
class kxNotSupportedException : public kxException
{
public:
  explicit kxNotSupportedException(std::string description);
  ~kxNotSupportedException() override;
};
