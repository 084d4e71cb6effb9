/*
 * Builds the log's path below the user's state folder and creates the file there once the folder
 * has passed its checks. A failure is not returned to the caller but logged as a warning with its
 * reason.
 */
#include "kxOwnLogFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include "kxFileTools.h"
#include "kxLogger.h"
#include "kxPrivateFile.h"
#include "kxSettingsPolicy.h"
#include "kxUserFolders.h"

// Joins the parts without adding a separator first, so it relies on the state folder ending in
// one.
kxString kxOwnLogFile::GetFolder()
{
  return kxGetUserStateFolder() + kMakerFolderName + "/";
}

kxString kxOwnLogFile::GetPath()
{
  return GetFolder() + "VoximaFileConverter.log";
}

bool kxOwnLogFile::IsEarlierSharedPath(const kxString& path)
{
  return kxFileTools::IsSamePathText(path, "/tmp/VoximaFileConverter.log");
}

void kxOwnLogFile::Make()
{
  const kxString folder = GetFolder();
  const kxString path = GetPath();
  kxString reason;
  struct stat info = {};
  if (!kxSettingsPolicy::MakeFolders(folder, kxSettingsPolicy::kUserFolderMode) ||
      ::stat(folder.c_str(), &info) != 0 || info.st_uid != ::geteuid())
    reason = "its folder is not this user's";
  else if (!kxSettingsPolicy::IsTrusted(folder, reason))
    reason = "its folder " + reason;
  else
  {
    // The descriptor is closed again at once: opening serves only to create the file or to find
    // that it cannot be used.
    const int descriptor = kxPrivateFile::OpenForAppending(path);
    if (descriptor >= 0)
    {
      ::close(descriptor);
      return;
    }
    reason = "it is no private file of this user";
  }
  kxLogger::LogWarning("Not keeping the log file " + path + ": " + reason + ".");
}
