#pragma once

#include <cstdint>
#include <map>

#include "kxString.h"

// What a context-help lookup found: kind 2 a web address of the online help,
// 0 nothing (kind 1, a local page, belongs to the help window).
struct kxContextHelpTarget
{
  kxString target;
  int32_t kind = 0;
};

// The online help topics of this program version, fetched from the help-topic
// redirector. Read-only once loaded.
class kxContextHelpIDLookupTable
{
public:
  explicit kxContextHelpIDLookupTable(bool load);

  bool LoadRedirectorPath();
  kxString GetRedirectorUrl() const;
  bool LoadTable();
  // Only http and https addresses are handed out: the table comes from the
  // network, and anything else (a file or a program) must never be opened.
  kxContextHelpTarget Lookup(const kxString& id) const;

  static void SetVersion(const kxString& version);

private:
  std::map<kxString, kxString> mTable;
  kxString mDirectoryUrl;
  kxString mRedirectorPath = "/wda/interfaces/public/helptopics_redirector.cfm";
};
