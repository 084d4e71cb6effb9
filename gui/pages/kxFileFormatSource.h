#pragma once

#include <vector>

#include "kxString.h"

// Where the File Conversion page learns the file formats whose detection
// order it edits.
class kxFileFormatSource
{
public:
  virtual ~kxFileFormatSource() = default;

  // The format ids in their built-in order.
  virtual std::vector<kxString> GetFileFormats() = 0;
  virtual kxString GetFileFormatName(const kxString& id) = 0;
};
