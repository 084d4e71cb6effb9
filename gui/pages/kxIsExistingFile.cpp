#include "kxIsExistingFile.h"

#include "kxException.h"
#include "kxFileTools.h"

bool kxIsExistingFile(const kxString& path)
{
  try
  {
    return !path.empty() && kxFileTools::Exists(path);
  }
  catch (const kxException&)
  {
    return false;
  }
}
