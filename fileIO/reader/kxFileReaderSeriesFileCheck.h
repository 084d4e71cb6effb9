#pragma once

#include "kxString.h"

class kxFileReaderImpl;

// Asks a reader whether a file belongs to its active image; the series
// listing consults it for short candidate lists. Does not own the reader.
class kxFileReaderSeriesFileCheck
{
public:
  explicit kxFileReaderSeriesFileCheck(kxFileReaderImpl* reader);
  virtual ~kxFileReaderSeriesFileCheck();

  virtual bool IsFileOfImage(kxString fileName);

private:
  kxFileReaderImpl* mReader;
};
