#pragma once

#include "kxException.h"

// A section container has no section of the asked name.
class kxNoSuchSectionException : public kxException
{
public:
  explicit kxNoSuchSectionException(std::string description);
  ~kxNoSuchSectionException() override;
};
