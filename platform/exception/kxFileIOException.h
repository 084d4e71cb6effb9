#pragma once

#include "kxException.h"

// Reading from or writing to an open file failed.
class kxFileIOException : public kxException
{
public:
  explicit kxFileIOException(std::string description);
  ~kxFileIOException() override;
};
