/*
 * Answers lookups between format ids, display names and file extensions from two maps filled once
 * from the converter's XML. The free functions at the end go through the single instance, whose
 * constructor loads the maps, so the first of them to be called pays for the load.
 */
#include "kxFileFormatNames.h"

#include <set>

#include "kxImageInspector.h"
#include "kxImagePropertiesXmlParser.h"
#include "kxStringTools.h"

kxFileFormatNames::kxFileFormatNames()
{
  Load();
}

kxFileFormatNames& kxFileFormatNames::GetInstance()
{
  // Allocated and never deleted, so it stays usable while other static objects are destroyed at
  // exit.
  static kxFileFormatNames* const instance = new kxFileFormatNames();
  return *instance;
}

void kxFileFormatNames::Load()
{
  if (!mNames.empty())
    return;
  std::map<kxString, kxString> descriptions;
  kxImagePropertiesXmlParser().ParseXml(kxImageInspector::GetFileFormatsXml(kxImageInspector::cCancel()),
                                        descriptions, mExtensions);
  // The two ids left out here get no name but may still have entries in mExtensions.
  for (const auto& [id, description] : descriptions)
    if (id != "Voxima5" && id != "VoximaSceneFile")
      mNames[id] = StripSeriesSuffix(description);
}

std::vector<kxString> kxFileFormatNames::GetIds() const
{
  std::vector<kxString> ids;
  for (const auto& entry : mNames)
    ids.push_back(entry.first);
  return ids;
}

kxString kxFileFormatNames::FindId(const kxString& name) const
{
  const kxString stripped = StripSeriesSuffix(name);
  // The map runs in id order, so when two formats differ only in their suffix and share a display
  // name, the smaller id wins.
  for (const auto& [id, displayName] : mNames)
    if (displayName == stripped)
      return id;
  return "";
}

kxString kxFileFormatNames::GetName(const kxString& id) const
{
  const auto found = mNames.find(id);
  return found == mNames.end() ? kxString() : found->second;
}

kxString kxFileFormatNames::GetExtensionsText(const kxString& id) const
{
  const auto found = mExtensions.find(id);
  if (found == mExtensions.end() || found->second.empty())
    return "()";
  return "(" + kxJoin(found->second, ", ") + ")";
}

std::vector<kxString> kxFileFormatNames::GetAllExtensions() const
{
  std::set<kxString> all;
  // Walks the names, not mExtensions, so the extensions of ids left out by Load do not get in by
  // themselves.
  for (const auto& [id, name] : mNames)
  {
    const auto found = mExtensions.find(id);
    if (found != mExtensions.end())
      all.insert(found->second.begin(), found->second.end());
  }
  return {all.begin(), all.end()};
}

kxString kxFileFormatNames::StripSeriesSuffix(const kxString& name)
{
  for (const char* suffix : {" (series)", " (adjustable file series)", " (Series)"})
    if (kxEndsWith(name, suffix))
      return kxReplaceLast(name, suffix, "");
  return name;
}

std::vector<kxString> kxGetFileFormatIds()
{
  return kxFileFormatNames::GetInstance().GetIds();
}

kxString kxGetFileFormatId(const kxString& name)
{
  return kxFileFormatNames::GetInstance().FindId(name);
}

kxString kxGetFileFormatName(const kxString& id)
{
  return kxFileFormatNames::GetInstance().GetName(id);
}

kxString kxGetFileFormatText(const kxString& id)
{
  const kxFileFormatNames& names = kxFileFormatNames::GetInstance();
  // An id unknown to both maps gives " ()".
  return names.GetName(id) + " " + names.GetExtensionsText(id);
}

std::vector<kxString> kxGetFileFormatExtensions()
{
  return kxFileFormatNames::GetInstance().GetAllExtensions();
}
