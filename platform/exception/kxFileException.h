#pragma once

#include "kxException.h"

// A file or folder could not be found, read or written.
class kxFileException : public kxException
{
public:
  explicit kxFileException(std::string description);
  ~kxFileException() override;
};
