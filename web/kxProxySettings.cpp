#include "kxProxySettings.h"

#include <sstream>

#include "kxEnvUtils.h"
#include "kxException.h"
#include "kxUserFolders.h"

namespace
{
const char* const kApplication = "Proxy";
const char* const kNameKey = "HttpProxyServer/Name";
const char* const kPortKey = "HttpProxyServer/Port";

kxString ReadAndStoreBack(const kxString& key, void (*store)(const kxString&))
{
  kxString value = kxReadProxyUserSetting(key);
  if (value.empty())
    value = kxReadProxySystemSetting(key);
  store(value);
  return value;
}
} // namespace

kxString kxReadProxyUserSetting(const kxString& key)
{
  try
  {
    return kxEnvUtils::ReadFromUserSettings(key, kMakerFolderName, kApplication);
  }
  catch (const kxException&)
  {
    return "";
  }
}

kxString kxReadProxySystemSetting(const kxString& key)
{
  try
  {
    return kxEnvUtils::ReadFromSystemSettings(key, kMakerFolderName, kApplication);
  }
  catch (const kxException&)
  {
    return "";
  }
}

// Writing is best effort: the system scope is often not writable.
void kxWriteProxyUserSetting(const kxString& key, const kxString& value)
{
  try
  {
    kxEnvUtils::WriteToUserSettings(key, value, kMakerFolderName, kApplication);
  }
  catch (const kxException&)
  {
  }
}

void kxWriteProxySystemSetting(const kxString& key, const kxString& value)
{
  try
  {
    kxEnvUtils::WriteToSystemSettings(key, value, kMakerFolderName, kApplication);
  }
  catch (const kxException&)
  {
  }
}

void kxSetHttpProxyServerName(const kxString& name)
{
  kxWriteProxyUserSetting(kNameKey, name);
  kxWriteProxySystemSetting(kNameKey, name);
}

void kxSetHttpProxyServerPort(const kxString& port)
{
  kxWriteProxyUserSetting(kPortKey, port);
  kxWriteProxySystemSetting(kPortKey, port);
}

kxString kxGetHttpProxyServerName()
{
  return ReadAndStoreBack(kNameKey, kxSetHttpProxyServerName);
}

kxString kxGetHttpProxyServerPort()
{
  return ReadAndStoreBack(kPortKey, kxSetHttpProxyServerPort);
}

uint16_t kxStringToUInt16(const kxString& text)
{
  std::istringstream stream(text);
  uint32_t value = 0;
  if (!(stream >> value) || value > 65535)
    return 0;
  return static_cast<uint16_t>(value);
}
