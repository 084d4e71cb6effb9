#pragma once

#include "kxException.h"

// A file's content does not have the expected format.
class kxFileFormatException : public kxException
{
public:
  explicit kxFileFormatException(std::string description);
  ~kxFileFormatException() override;
};
