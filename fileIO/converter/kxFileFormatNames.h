#pragma once

#include <map>
#include <vector>

#include "kxString.h"

// The default converter's formats: id to display name (series suffix
// removed) and id to extensions. Loaded once per process by the first lookup,
// which waits for the converter; never reloaded. GUI thread only.
class kxFileFormatNames
{
public:
  // The process-wide instance, created and loaded on first use.
  static kxFileFormatNames& GetInstance();

  std::vector<kxString> GetIds() const;
  kxString FindId(const kxString& name) const;
  kxString GetName(const kxString& id) const;
  // "(ext, ext)", "()" for none.
  kxString GetExtensionsText(const kxString& id) const;
  // Every extension of the formats, sorted, each once.
  std::vector<kxString> GetAllExtensions() const;

  // At most one of " (series)", " (adjustable file series)", " (Series)".
  static kxString StripSeriesSuffix(const kxString& name);

private:
  kxFileFormatNames();
  void Load();

  std::map<kxString, kxString> mNames;
  std::map<kxString, std::vector<kxString>> mExtensions;
};

// Ids with a display name, in byte order.
std::vector<kxString> kxGetFileFormatIds();
// The first id (byte order) whose display name equals `name` without its
// series suffix; "" for none.
kxString kxGetFileFormatId(const kxString& name);
kxString kxGetFileFormatName(const kxString& id);
// Display name, a blank, the extensions in parentheses.
kxString kxGetFileFormatText(const kxString& id);
// Every extension the converter reads, sorted, each once.
std::vector<kxString> kxGetFileFormatExtensions();
