/*
 * Turns a folder identifier into a path: a comparison that ignores case selects an environment
 * variable and a default, and one helper makes the folder text from the two. The three named
 * getters go through the same lookup, so a change to a default or a variable there reaches them
 * too.
 */
#include "kxKnownFolders.h"

#include <cstdlib>

#include "kxFileTools.h"
#include "kxStringTools.h"

const char* const kKnownFolderProgramData = "{62AB5D82-FDC1-4DC3-A9DD-070D1D495D97}";
const char* const kKnownFolderProgramFilesX86 = "{7C5A40EF-A0FB-4BFC-874A-C0F2E0B9FA8E}";
const char* const kKnownFolderProgramFiles = "{6D809377-6AF0-444B-8957-A3773F02200E}";

namespace
{
kxString FolderFromEnvironment(const char* variable, const char* fallback)
{
  const char* value = std::getenv(variable);
  const kxString folder = (value != nullptr && *value != '\0') ? value : fallback;
  // The trailing separator is added last, so "/opt" and "/opt//" both come out as "/opt/".
  return kxFileTools::AddTrailingSeparator(kxFileTools::RemoveDoubleSeparators(folder));
}
} // namespace

kxString kxGetKnownFolderPath(const kxString& folderId)
{
  if (kxCompareNoCase(folderId, kKnownFolderProgramData) == 0)
    return FolderFromEnvironment("KX_PROGRAM_DATA_DIR", "/var/lib");
  if (kxCompareNoCase(folderId, kKnownFolderProgramFiles) == 0 ||
      kxCompareNoCase(folderId, kKnownFolderProgramFilesX86) == 0)
    return FolderFromEnvironment("KX_PROGRAM_FILES_DIR", "/opt");
  return kxString();
}

kxString kxGetProgramDataFolder()
{
  return kxGetKnownFolderPath(kKnownFolderProgramData);
}

kxString kxGetProgramFilesX86Folder()
{
  return kxGetKnownFolderPath(kKnownFolderProgramFilesX86);
}

kxString kxGetProgramFilesFolder()
{
  return kxGetKnownFolderPath(kKnownFolderProgramFiles);
}
