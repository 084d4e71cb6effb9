/*
 * Keeps a list of converter executables in memory in step with one section of a preferences
 * container. The constructor loads the list; the changing calls by id look an entry up, alter it
 * and let Save write the whole list back. AddOrUpdate changes memory only, so its callers must see
 * to the saving. The plugin methods are the same operations on the fixed id mPluginId, adding its
 * entry when needed.
 */
#include "kxFileConverterInstallations.h"

#include "kxFileFormatConverterChoice.h"
#include "kxFileTools.h"
#include "kxStringTools.h"
#include "kxValueText.h"

namespace
{
// kxFileFormatConverterChoice keeps its keys in this same section under another list key, so Save
// sets single keys and leaves the others there alone.
const kxString kSection = "FileConverter";
const kxString kListKey = "FileConverterInstallations";
const kxString kEnabledSuffix = "_Enabled";
} // namespace

kxFileConverterInstallations::cInstallation::cInstallation(const kxString& id, const kxString& path,
                                                           const kxString& thirdText, bool enabled)
  : mId(id), mPath(path), mThirdText(thirdText), mEnabled(enabled)
{
}

const kxString& kxFileConverterInstallations::cInstallation::GetId() const
{
  return mId;
}

const kxString& kxFileConverterInstallations::cInstallation::GetPath() const
{
  return mPath;
}

const kxString& kxFileConverterInstallations::cInstallation::GetThirdText() const
{
  return mThirdText;
}

bool kxFileConverterInstallations::cInstallation::IsEnabled() const
{
  return mEnabled;
}

void kxFileConverterInstallations::cInstallation::SetPath(const kxString& path)
{
  mPath = path;
}

void kxFileConverterInstallations::cInstallation::SetThirdText(const kxString& text)
{
  mThirdText = text;
}

void kxFileConverterInstallations::cInstallation::SetEnabled(bool enabled)
{
  mEnabled = enabled;
}

kxFileConverterInstallations::kxFileConverterInstallations(kxSectionContainer& container)
  : mContainer(&container), mPluginId("VoximaConvertBioformats")
{
  Load();
}

void kxFileConverterInstallations::Load()
{
  // Without the list key there is nothing to load; returning here also keeps GetSection from being
  // asked for a section that may not exist.
  if (!mContainer->HasParameter(kSection, kListKey))
    return;
  const kxParameterSection& section = mContainer->GetSection(kSection);
  for (const kxString& key : kxSplit(section.GetParameter(kListKey), ";"))
  {
    // A key that is listed but has no path entry is skipped, and the next Save drops it from the
    // list.
    if (!section.HasParameter(key))
      continue;
    const kxString path = section.GetParameter(key);
    // The disk is asked only when the stored flag is true. The result lives in memory until a
    // Save, which then stores "false" for a vanished executable.
    const bool enabled =
      kxStringToBool(section.GetParameterOr(key + kEnabledSuffix, "false")) && kxFileTools::Exists(path);
    // Turns the storage key back into the id: "tool_exe" becomes "tool.exe". The third text is not
    // stored, so it loads as "".
    AddOrUpdate(kxReplaceAll(key, "_", "."), path, "", enabled);
  }
}

void kxFileConverterInstallations::Save()
{
  kxParameterSection& section = mContainer->GetOrCreateSection(kSection);
  kxStringList keys;
  for (const cInstallation& installation : mInstallations)
  {
    // An id "tool.exe" is stored as tool_exe (the path) and tool_exe_Enabled (the flag), and its
    // key joins the ";" list that Load follows.
    const kxString key = kxReplaceAll(installation.GetId(), ".", "_");
    section.SetParameter(key, installation.GetPath());
    section.SetParameter(key + kEnabledSuffix, installation.IsEnabled() ? "true" : "false");
    keys.push_back(key);
  }
  section.SetParameter(kListKey, kxJoin(keys, ";"));
}

kxFileConverterInstallations::cInstallation* kxFileConverterInstallations::Find(const kxString& id)
{
  for (cInstallation& installation : mInstallations)
    if (installation.GetId() == id)
      return &installation;
  return nullptr;
}

const kxFileConverterInstallations::cInstallation* kxFileConverterInstallations::Find(
  const kxString& id) const
{
  // The cast only reuses the search of the other overload, which changes nothing; the result is
  // const again for the caller.
  return const_cast<kxFileConverterInstallations*>(this)->Find(id);
}

void kxFileConverterInstallations::AddOrUpdate(const kxString& id, const kxString& path,
                                               const kxString& thirdText, bool enabled)
{
  // Ids stay unique because an existing entry is overwritten in place. Appending may move the
  // entries, so a pointer from Find must not be kept across this call.
  if (cInstallation* installation = Find(id))
  {
    installation->SetPath(path);
    installation->SetThirdText(thirdText);
    installation->SetEnabled(enabled);
    return;
  }
  mInstallations.emplace_back(id, path, thirdText, enabled);
}

bool kxFileConverterInstallations::AddInstallation(const kxString& path)
{
  if (!kxFileTools::Exists(path))
    return false;
  // Paths are compared as plain text, so two spellings of one file count as different.
  for (const cInstallation& installation : mInstallations)
    if (installation.GetPath() == path)
      return false;
  // The base name is the id: a second executable with the same base name in another folder takes
  // over the existing entry, enabled.
  AddOrUpdate(kxFileTools::GetBaseName(path), path, "", true);
  Save();
  return true;
}

void kxFileConverterInstallations::Remove(const kxString& id)
{
  for (auto it = mInstallations.begin(); it != mInstallations.end(); ++it)
    if (it->GetId() == id)
    {
      // The erase invalidates the iterator, so the loop must end here. Save writes the list
      // without this id, and Load reads only listed keys, so the entry does not come back.
      mInstallations.erase(it);
      Save();
      return;
    }
}

std::vector<kxString> kxFileConverterInstallations::GetIds() const
{
  std::vector<kxString> ids;
  for (const cInstallation& installation : mInstallations)
    ids.push_back(installation.GetId());
  return ids;
}

kxString kxFileConverterInstallations::GetPath(const kxString& id) const
{
  const cInstallation* installation = Find(id);
  return installation ? installation->GetPath() : kxString();
}

kxString kxFileConverterInstallations::GetThirdText(const kxString& id) const
{
  const cInstallation* installation = Find(id);
  return installation ? installation->GetThirdText() : kxString();
}

bool kxFileConverterInstallations::IsEnabled(const kxString& id) const
{
  const cInstallation* installation = Find(id);
  return installation && installation->IsEnabled();
}

void kxFileConverterInstallations::SetPath(const kxString& id, const kxString& path)
{
  // An unknown id changes nothing and saves nothing; SetEnabled behaves the same way.
  if (cInstallation* installation = Find(id))
  {
    installation->SetPath(path);
    Save();
  }
}

void kxFileConverterInstallations::SetEnabled(const kxString& id, bool enabled)
{
  if (cInstallation* installation = Find(id))
  {
    installation->SetEnabled(enabled);
    Save();
  }
}

kxString kxFileConverterInstallations::GetPluginPath() const
{
  return GetPath(mPluginId);
}

bool kxFileConverterInstallations::IsPluginEnabled() const
{
  return IsEnabled(mPluginId);
}

bool kxFileConverterInstallations::IsPluginUsable() const
{
  // The flag alone is not enough: Load checks the path, but SetPluginPath and SetPluginEnabled set
  // the flag without looking at the disk.
  return IsPluginEnabled() && kxFileTools::Exists(GetPluginPath());
}

void kxFileConverterInstallations::SetPluginPath(const kxString& path)
{
  // A first path creates the entry and enables it; a later path leaves the flag as it is. SetPath
  // must follow in both cases, since it does the saving.
  if (GetPluginPath().empty())
    AddOrUpdate(mPluginId, path, "", true);
  SetPath(mPluginId, path);
}

void kxFileConverterInstallations::SetPluginEnabled(bool enabled)
{
  // Makes sure there is an entry for SetEnabled to find; the "true" given here is replaced at once
  // by `enabled`, and that call saves.
  if (GetPluginPath().empty())
    AddOrUpdate(mPluginId, "", "", true);
  SetEnabled(mPluginId, enabled);
}

kxString kxFileConverterInstallations::GetPluginDownloadUrl()
{
  return "https://download.tarnhold.com/download/VoximaConvertBioformats_Latest.exe";
}

bool kxFileConverterInstallations::IsPluginChosenForAnyFormat() const
{
  // Reads the choices afresh from the container, so choices that another object has not saved yet
  // do not count.
  const kxFileFormatConverterChoice choice(*mContainer);
  for (const kxString& format : choice.GetFormats())
    if (choice.GetConverter(format) == mPluginId)
      return true;
  return false;
}
