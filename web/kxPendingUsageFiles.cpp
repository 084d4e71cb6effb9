#include "kxPendingUsageFiles.h"

#include <memory>

#include "kxEnvProducts.h"
#include "kxEventLogger.h"
#include "kxException.h"
#include "kxFileTools.h"
#include "kxStringConvert.h"
#include "kxStringTools.h"
#include "kxSysInfo.h"

std::vector<kxPendingUsageFile> kxFindPendingUsageFiles(kxSysInfo& info)
{
  const kxString ownId = kxToString(info.GetProcessId());
  const kxString stem = kxEventLogger::MakeFileStem(info.GetProcessName());
  const kxString folder = kxFileTools::AddTrailingSeparator(kxEventLogger::GetLogDirectory());
  std::vector<kxPendingUsageFile> found;
  for (const kxString& name : kxFileTools::GetFiles(folder))
  {
    if (kxContainsSubstring(name, ownId))
      continue;
    int32_t kind = -1;
    if (info.IsFileOfEndedProcess(name, stem, "log"))
      kind = 0;
    else if (info.IsFileOfEndedProcess(name, stem, "json"))
      kind = 1;
    if (kind >= 0)
      found.push_back({kxFileTools::ToNativePath(folder + name), kind});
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
