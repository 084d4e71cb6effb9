/*
 * Hands each request for folders, resources, settings or desktop actions to the installed
 * kxEnvUtilsImpl, which gImpl looks up anew for every call. The text given to Get names the
 * operation in the exception raised when nothing is installed, so it has to match the method
 * around it. Two operations do work of their own: GetUserName asks the system's user database and
 * needs no implementation, while GetDevelopmentRootPath searches the path that GetExecutablePath
 * returns and therefore does need one.
 */
#include "kxEnvUtils.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "kxInstalledImpl.h"
#include "kxSectionContainer.h"
#include "kxStringTools.h"

namespace
{
// The first text begins the exception message and the operation name follows it, as in
// "kxEnvUtils:GetHomePath: No Implementation found."
kxInstalledImpl<kxEnvUtilsImpl> gImpl("kxEnvUtils:", "void kxEnvUtils::SetEnvUtilsImpl");
} // namespace

void kxEnvUtils::SetEnvUtilsImpl(kxEnvUtilsImpl* impl)
{
  // Has to run before the first forwarding call, since Get throws until then. The installed object
  // must outlive every later call, because only its pointer is handed over.
  gImpl.Install(impl);
}

kxString kxEnvUtils::GetDevelopmentRootPath()
{
  const kxString path = GetExecutablePath();
  // The search runs on a lower-case copy, but the result is cut from the original path so that its
  // letter case survives. This relies on both having the same length up to the match.
  const kxString lower = kxToLower(path);
  const auto word = lower.find("tarnhold");
  // For "/src/Tarnhold/bin" the word starts at 5 and the result is "/src/", with its closing
  // slash. A path with "tarnhold-win" anywhere in it counts as outside a source tree, even if a
  // plain "tarnhold" comes earlier.
  if (word != kxString::npos && lower.find("tarnhold-win") == kxString::npos)
    return path.substr(0, word);
  // The file-system root stands in for the system drive's root.
  return "/";
}

kxString kxEnvUtils::GetUserName()
{
  // The system may give no suggestion and return -1; the buffer then starts at 1024 bytes. A
  // suggestion is only a starting size, which is why the loop below can still grow it.
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 1024);
  passwd entry{};
  passwd* found = nullptr;
  int error = 0;
  // ERANGE means that the entry did not fit, so the buffer doubles and the call is repeated with
  // its new address and size. From 1024 bytes it grows up to 1048576; if that is still too small,
  // the loop ends with the error set and the name stays empty.
  while ((error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  // Failure and a user without an entry both give no name.
  if (error != 0 || !found || !found->pw_name)
    return kxString();
  // The name lies in `buffer`, which ends with this call, so the caller needs a string of its own.
  return found->pw_name;
}

kxString kxEnvUtils::GetSelvikImageDiskPath()
{
  return gImpl.Get("GetSelvikImageDiskPath").GetSelvikImageDiskPath();
}

kxString kxEnvUtils::GetExecutablePath()
{
  return gImpl.Get("GetExecutablePath").GetExecutablePath();
}

kxString kxEnvUtils::GetResourcesPath()
{
  return gImpl.Get("GetResourcesPath").GetResourcesPath();
}

kxString kxEnvUtils::GetResourceContent(const kxString& name, bool binary)
{
  // The `binary` choice is passed through untouched; no conversion of the content happens here.
  return gImpl.Get("GetResourceContent").GetResourceContent(name, binary);
}

kxString kxEnvUtils::GetInstallationPath()
{
  return gImpl.Get("GetInstallationPath").GetInstallationPath();
}

kxString kxEnvUtils::GetHomePath()
{
  return gImpl.Get("GetHomePath").GetHomePath();
}

kxString kxEnvUtils::GetRootPath()
{
  return gImpl.Get("GetRootPath").GetRootPath();
}

bool kxEnvUtils::HasVoximaSettings(const kxString& organisation, const kxString& application)
{
  return gImpl.Get("HasVoximaSettings").HasVoximaSettings(organisation, application);
}

kxSectionContainer kxEnvUtils::ReadFromSystemSettings(const kxString& organisation,
                                                      const kxString& application)
{
  // The four read overloads share one operation name, so the exception text does not tell which of
  // them was called.
  return gImpl.Get("ReadFromSystemSettings").ReadFromSystemSettings(organisation, application);
}

kxSectionContainer kxEnvUtils::ReadFromSystemSettings()
{
  // The short forms pass no organisation or application; the implementation supplies the names.
  return gImpl.Get("ReadFromSystemSettings").ReadFromSystemSettings();
}

kxString kxEnvUtils::ReadFromSystemSettings(const kxString& key, const kxString& organisation,
                                            const kxString& application)
{
  return gImpl.Get("ReadFromSystemSettings").ReadFromSystemSettings(key, organisation, application);
}

kxString kxEnvUtils::ReadFromSystemSettings(const kxString& key)
{
  return gImpl.Get("ReadFromSystemSettings").ReadFromSystemSettings(key);
}

void kxEnvUtils::WriteToSystemSettings(const kxSectionContainer& container, const kxString& organisation,
                                       const kxString& application)
{
  // A whole container and a single key with its value go to separate overloads of the
  // implementation; nothing is merged or compared here.
  gImpl.Get("WriteToSystemSettings").WriteToSystemSettings(container, organisation, application);
}

void kxEnvUtils::WriteToSystemSettings(const kxSectionContainer& container)
{
  gImpl.Get("WriteToSystemSettings").WriteToSystemSettings(container);
}

void kxEnvUtils::WriteToSystemSettings(const kxString& key, const kxString& value,
                                       const kxString& organisation, const kxString& application)
{
  gImpl.Get("WriteToSystemSettings").WriteToSystemSettings(key, value, organisation, application);
}

void kxEnvUtils::WriteToSystemSettings(const kxString& key, const kxString& value)
{
  gImpl.Get("WriteToSystemSettings").WriteToSystemSettings(key, value);
}

void kxEnvUtils::WriteSystemSettings(const kxString& path, const kxString& organisation,
                                     const kxString& application)
{
  // Takes a path where the WriteTo forms take the settings themselves, and has no short form.
  gImpl.Get("WriteSystemSettings").WriteSystemSettings(path, organisation, application);
}

kxSectionContainer kxEnvUtils::ReadFromUserSettings(const kxString& organisation,
                                                    const kxString& application)
{
  // User settings mirror the system settings above under operation names of their own, so an
  // exception shows which of the two stores was wanted.
  return gImpl.Get("ReadFromUserSettings").ReadFromUserSettings(organisation, application);
}

kxSectionContainer kxEnvUtils::ReadFromUserSettings()
{
  return gImpl.Get("ReadFromUserSettings").ReadFromUserSettings();
}

kxString kxEnvUtils::ReadFromUserSettings(const kxString& key, const kxString& organisation,
                                          const kxString& application)
{
  return gImpl.Get("ReadFromUserSettings").ReadFromUserSettings(key, organisation, application);
}

kxString kxEnvUtils::ReadFromUserSettings(const kxString& key)
{
  return gImpl.Get("ReadFromUserSettings").ReadFromUserSettings(key);
}

void kxEnvUtils::WriteToUserSettings(const kxSectionContainer& container, const kxString& organisation,
                                     const kxString& application)
{
  gImpl.Get("WriteToUserSettings").WriteToUserSettings(container, organisation, application);
}

void kxEnvUtils::WriteToUserSettings(const kxSectionContainer& container)
{
  gImpl.Get("WriteToUserSettings").WriteToUserSettings(container);
}

void kxEnvUtils::WriteToUserSettings(const kxString& key, const kxString& value,
                                     const kxString& organisation, const kxString& application)
{
  gImpl.Get("WriteToUserSettings").WriteToUserSettings(key, value, organisation, application);
}

void kxEnvUtils::WriteToUserSettings(const kxString& key, const kxString& value)
{
  gImpl.Get("WriteToUserSettings").WriteToUserSettings(key, value);
}

void kxEnvUtils::RemoveFromUserSettings(const kxString& key)
{
  // There is no counterpart for the system settings.
  gImpl.Get("RemoveFromUserSettings").RemoveFromUserSettings(key);
}

void kxEnvUtils::WriteUserSettings(const kxString& path, const kxString& organisation,
                                   const kxString& application)
{
  gImpl.Get("WriteUserSettings").WriteUserSettings(path, organisation, application);
}

bool kxEnvUtils::OpenUrl(const kxString& url, std::function<void()> failed)
{
  // `failed` is this call's own copy and is moved on. It is empty when the caller gave none, and
  // calling an empty std::function throws, so the implementation has to test it first.
  return gImpl.Get("OpenUrl").OpenUrl(url, std::move(failed));
}

void kxEnvUtils::ShowInExplorer(const kxString& path)
{
  // Returns nothing, so a caller learns of a failure only through an exception.
  gImpl.Get("ShowInExplorer").ShowInExplorer(path);
}
