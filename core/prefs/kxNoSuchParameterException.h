#pragma once

#include "kxException.h"

// A parameter section has no value under the asked key.
class kxNoSuchParameterException : public kxException
{
public:
  explicit kxNoSuchParameterException(std::string description);
  ~kxNoSuchParameterException() override;
};
