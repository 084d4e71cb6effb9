#pragma once

#include <utility>
#include <vector>

#include "kxSectionContainer.h"
#include "kxString.h"

// The converter the user chose per file-format id, kept in the preferences
// section "FileConverter": "FileFormatConverterChoice" lists the ids joined
// with ";", each id's key holds the converter name. Built over a container
// for one question or change.
class kxFileFormatConverterChoice
{
public:
  class cEntry
  {
  public:
    cEntry(const kxString& formatId, const kxString& converter);
    const kxString& GetFormatId() const;
    const kxString& GetConverter() const;

  private:
    kxString mFormatId;
    kxString mConverter;
  };

  explicit kxFileFormatConverterChoice(kxSectionContainer& container);

  void Load();
  // Appends; an id may appear twice, lookups take the first.
  void Add(const kxString& formatId, const kxString& converter);
  // "" for an id without a choice.
  kxString GetConverter(const kxString& formatId) const;
  std::vector<kxString> GetFormats() const;
  void SaveConverterChoice();

private:
  kxSectionContainer* mContainer;
  std::vector<cEntry> mEntries;
};
