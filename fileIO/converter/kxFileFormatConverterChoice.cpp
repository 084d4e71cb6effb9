/*
 * Maps file-format ids to converter names, held as a list of entries that is read from and written
 * to one section of a preferences container. The constructor loads the stored choices, Add and the
 * lookups work on memory alone, and nothing reaches the container until SaveConverterChoice is
 * called.
 */
#include "kxFileFormatConverterChoice.h"

#include "kxStringTools.h"

namespace
{
const kxString kSection = "FileConverter";
const kxString kListKey = "FileFormatConverterChoice";
} // namespace

kxFileFormatConverterChoice::cEntry::cEntry(const kxString& formatId, const kxString& converter)
  : mFormatId(formatId), mConverter(converter)
{
}

const kxString& kxFileFormatConverterChoice::cEntry::GetFormatId() const
{
  return mFormatId;
}

const kxString& kxFileFormatConverterChoice::cEntry::GetConverter() const
{
  return mConverter;
}

kxFileFormatConverterChoice::kxFileFormatConverterChoice(kxSectionContainer& container)
  : mContainer(&container)
{
  Load();
}

void kxFileFormatConverterChoice::Load()
{
  if (!mContainer->HasParameter(kSection, kListKey))
    return;
  const kxParameterSection& section = mContainer->GetSection(kSection);
  // Listed ids without a key of their own are skipped. Entries are appended to those already held,
  // and the constructor has made this call once.
  for (const kxString& formatId : kxSplit(section.GetParameter(kListKey), ";"))
    if (section.HasParameter(formatId))
      Add(formatId, section.GetParameter(formatId));
}

void kxFileFormatConverterChoice::Add(const kxString& formatId, const kxString& converter)
{
  mEntries.emplace_back(formatId, converter);
}

kxString kxFileFormatConverterChoice::GetConverter(const kxString& formatId) const
{
  for (const cEntry& entry : mEntries)
    if (entry.GetFormatId() == formatId)
      return entry.GetConverter();
  // Callers cannot tell a missing choice from a stored empty name.
  return "";
}

std::vector<kxString> kxFileFormatConverterChoice::GetFormats() const
{
  std::vector<kxString> formats;
  for (const cEntry& entry : mEntries)
    formats.push_back(entry.GetFormatId());
  return formats;
}

void kxFileFormatConverterChoice::SaveConverterChoice()
{
  kxParameterSection& section = mContainer->GetOrCreateSection(kSection);
  // Choices tiff=A and png=B give the keys tiff and png with those values and the list "tiff;png",
  // whose order Load restores.
  for (const cEntry& entry : mEntries)
    section.SetParameter(entry.GetFormatId(), entry.GetConverter());
  section.SetParameter(kListKey, kxJoin(GetFormats(), ";"));
}
