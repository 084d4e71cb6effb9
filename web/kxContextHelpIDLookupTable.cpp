#include "kxContextHelpIDLookupTable.h"

#include <mutex>

#include "kxHttpRequestKeyValues.h"
#include "kxStringTools.h"
#include "kxWebServiceHosts.h"

namespace
{
std::mutex gVersionMutex;
kxString gVersion;

kxString GetVersion()
{
  std::lock_guard<std::mutex> lock(gVersionMutex);
  return gVersion;
}
} // namespace

kxContextHelpIDLookupTable::kxContextHelpIDLookupTable(bool load)
  : mDirectoryUrl(kxGetServiceDirectoryUrl())
{
  if (load)
  {
    LoadRedirectorPath();
    LoadTable();
  }
}

void kxContextHelpIDLookupTable::SetVersion(const kxString& version)
{
  std::lock_guard<std::mutex> lock(gVersionMutex);
  gVersion = version;
}

bool kxContextHelpIDLookupTable::LoadRedirectorPath()
{
  return kxTakeKeyValues(kxHttpRequestKeyValues(mDirectoryUrl),
                         {{"helptopics_redirector_url", &mRedirectorPath}});
}

kxString kxContextHelpIDLookupTable::GetRedirectorUrl() const
{
  return "https://" + kxGetHelpHost() + mRedirectorPath + "?version=" + GetVersion();
}

bool kxContextHelpIDLookupTable::LoadTable()
{
  for (const auto& entry : kxHttpRequestKeyValues(GetRedirectorUrl()))
    mTable[entry.first] = entry.second;
  return true;
}

kxContextHelpTarget kxContextHelpIDLookupTable::Lookup(const kxString& id) const
{
  const auto found = mTable.find(id);
  if (found == mTable.end())
    return {};
  const kxString scheme = kxToLower(found->second.substr(0, 8));
  if (scheme.compare(0, 7, "http://") != 0 && scheme != "https://")
    return {};
  return {found->second, kxContextHelpTarget::KindWebAddress};
}
