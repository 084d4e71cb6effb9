#pragma once

#include "kxException.h"

// A file handle could not be obtained or used.
class kxFileHandleException : public kxException
{
public:
  explicit kxFileHandleException(std::string description);
  ~kxFileHandleException() override;
};
