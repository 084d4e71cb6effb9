/*
 * Chooses the data folder by probing the disk, with the program's own folder tried first and also
 * used as the fallback.
 */
#include "kxInstalledLayout.h"

#include "kxFileTools.h"

const char* const kxInstalledLayout::kDataFolderName = "voxima-file-converter";

kxString kxInstalledLayout::GetDataFolder(const kxString& programFolder)
{
  const kxString beside = kxFileTools::AddTrailingSeparator(programFolder);
  if (kxFileTools::IsDirectory(beside + "html/manual"))
    return beside;
  // For a program in /usr/bin/ this is /usr/bin/../share/voxima-file-converter/, that is
  // /usr/share/voxima-file-converter/.
  const kxString shared = beside + "../share/" + kDataFolderName + "/";
  if (kxFileTools::IsDirectory(shared))
    return kxFileTools::AddTrailingSeparator(kxFileTools::NormalizePath(shared));
  return beside;
}
