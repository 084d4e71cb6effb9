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
#include "kxStringTools.h"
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

// The kind of a name of this process's id, by the shape that the finished
// runs' names must have: an event log (0), a usage-data summary (1) or
// none (-1).
int32_t GetOwnIdFileKind(const kxString& name, const kxString& stem)
{
  const auto fits = [&](const kxString& extension) {
    return name.size() > stem.size() + extension.size() + 4 && kxEndsWith(name, extension);
  };
  return fits("log") ? 0 : fits("json") ? 1 : -1;
}
} // namespace

std::vector<kxPendingUsageFile> kxFindPendingUsageFiles(kxSysInfo& info)
{
  const kxString ownIdText = kxToString(info.GetProcessId());
  const kxString stem = kxEventLogger::MakeFileStem(info.GetProcessName());
  const kxString folder = kxFileTools::AddTrailingSeparator(kxEventLogger::GetLogDirectory());
  // Where every run gets the same id, this run's names may hold an earlier
  // run's files: they are set aside first, so that whatever carries these
  // names from here on is this run's.
  for (const char* extension : {".log", ".json"})
    kxEventLogger::SetAsideEarlierRunFile(
      kxFileTools::ToNativePath(folder + stem + "-" + ownIdText + extension));
  std::vector<kxPendingUsageFile> found;
  for (const kxString& name : kxFileTools::GetFiles(folder))
  {
    const bool ownId = GetProcessIdField(name, stem) == ownIdText;
    int32_t kind = -1;
    if (ownId)
      kind = GetOwnIdFileKind(name, stem);
    else if (info.IsFileOfEndedProcess(name, stem, "log"))
      kind = 0;
    else if (info.IsFileOfEndedProcess(name, stem, "json"))
      kind = 1;
    if (kind < 0)
      continue;
    const kxString path = kxFileTools::ToNativePath(folder + name);
    struct stat entry = {};
    const bool present = ::lstat(kxFileTools::ToFilesystemPath(path).c_str(), &entry) == 0;
    // A file of this id is this run's unless it was last changed before
    // this process started.
    if (ownId && (!present || !kxEventLogger::IsFromEarlierRun(entry)))
      continue;
    // The folder may be shared: only this user's own regular files, with
    // no other name, are taken, so nobody can have a file of theirs (or one
    // a link names) uploaded or deleted in this user's name. The upload
    // reads only those of mode 0600 (kxPrivateFile::ReadAll).
    if (!present || !kxPrivateFile::IsOwnSoleFile(entry))
    {
      kxLogger::LogWarning("Skipping usage file " + path +
                           ": not a regular file of this user with a single name.");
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
