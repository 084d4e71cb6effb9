#pragma once

#include "kxException.h"

// A value or index lies outside its permitted range.
class kxIllegalRangeException : public kxException
{
public:
  explicit kxIllegalRangeException(std::string description);
  ~kxIllegalRangeException() override;
};
