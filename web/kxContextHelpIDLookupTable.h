#pragma once

#include <cstdint>
#include <map>

#include "kxString.h"

// What a context-help lookup found: a web address of the online help, or
// nothing (a local page belongs to the help window).
struct kxContextHelpTarget
{
  enum cKind : int32_t
  {
    KindNone = 0,
    KindLocalPage = 1,
    KindWebAddress = 2
  };

  kxString target;
  int32_t kind = KindNone;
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
