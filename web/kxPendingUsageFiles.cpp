#include "kxPendingUsageFiles.h"

#include <memory>

#include <sys/stat.h>

#include "kxEnvProducts.h"
#include "kxEventLogger.h"
#include "kxException.h"
#include "kxFileTools.h"
#include "kxLogger.h"
#include "kxPrivateFile.h"
#include "kxStringConvert.h"
#include "kxSysInfo.h"

namespace
{
// The process-id field of a usage-file name: the text between the stem's
// "-" and the next "." or "-".
kxString GetProcessIdField(const kxString& name, const kxString& stem)
{
  if (name.compare(0, stem.size(), stem) != 0 || name.compare(stem.size(), 1, "-") != 0)
    return kxString();
  const size_t start = stem.size() + 1;
  return name.substr(start, name.find_first_of(".-", start) - start);
}
} // namespace

std::vector<kxPendingUsageFile> kxFindPendingUsageFiles(kxSysInfo& info)
{
  const kxString ownId = kxToString(info.GetProcessId());
  const kxString stem = kxEventLogger::MakeFileStem(info.GetProcessName());
  const kxString folder = kxFileTools::AddTrailingSeparator(kxEventLogger::GetLogDirectory());
  std::vector<kxPendingUsageFile> found;
  for (const kxString& name : kxFileTools::GetFiles(folder))
  {
    if (GetProcessIdField(name, stem) == ownId)
      continue;
    int32_t kind = -1;
    if (info.IsFileOfEndedProcess(name, stem, "log"))
      kind = 0;
    else if (info.IsFileOfEndedProcess(name, stem, "json"))
      kind = 1;
    if (kind < 0)
      continue;
    // The folder may be shared: only this user's own regular files are
    // taken, so nobody can have a file of theirs (or one a link names)
    // uploaded or deleted in this user's name. The upload reads only those
    // of mode 0600 (kxPrivateFile::ReadAll).
    const kxString path = kxFileTools::ToNativePath(folder + name);
    struct stat entry = {};
    if (::lstat(kxFileTools::ToFilesystemPath(path).c_str(), &entry) != 0 ||
        !kxPrivateFile::IsOwnRegularFile(entry))
    {
      kxLogger::LogWarning("Skipping usage file " + path + ": no regular file of this user.");
      continue;
    }
    found.push_back({path, kind});
  }
  return found;
}

void kxDeletePendingUsageFiles()
{
  try
  {
    const std::unique_ptr<kxSysInfo> info = kxCreateSysInfo();
    for (const kxPendingUsageFile& file : kxFindPendingUsageFiles(*info))
      kxFileTools::Remove(file.path);
  }
  catch (const kxException&)
  {
  }
}
