/*
 * Forwards the question to the reader passed in, which must outlive this object; without one the
 * answer is false.
 */
#include "kxFileReaderSeriesFileCheck.h"

#include "kxFileReaderImpl.h"

kxFileReaderSeriesFileCheck::kxFileReaderSeriesFileCheck(kxFileReaderImpl* reader) : mReader(reader)
{
}

kxFileReaderSeriesFileCheck::~kxFileReaderSeriesFileCheck() = default;

bool kxFileReaderSeriesFileCheck::IsFileOfImage(kxString fileName)
{
  return mReader && mReader->IsFileOfImage(fileName);
}
