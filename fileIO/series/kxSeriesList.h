#pragma once

#include <cstdint>
#include <list>
#include <set>

#include "kxString.h"

class kxFileReaderSeriesFileCheck;

// The numbered file series of one input: the files of its folder named like
// it except for the numbers, as full paths sorted by their numbers. Built
// from the names and the folder listing only; an optional file check decides
// membership for short lists.
class kxSeriesList : public std::list<kxString>
{
public:
  // The last `variableCounters` number groups may differ (0: all of them);
  // candidates must carry the input's extension.
  kxSeriesList(const kxString& path, kxFileReaderSeriesFileCheck* fileCheck, uint64_t variableCounters);
  // Only the last number group may differ.
  kxSeriesList(const kxString& path, bool extensionMustMatch, kxFileReaderSeriesFileCheck* fileCheck);
  kxSeriesList();
  virtual ~kxSeriesList();

  // Rebuilds the list for `path`; the file check is not consulted.
  void SetPath(const kxString& path);
  kxString GetPath() const;
  // Takes effect at the next Build.
  void SetNumberOfVariableCounters(uint64_t count);
  uint64_t GetNumberOfVariableCounters() const;

  // Appends the members of the folder, sorted by their numbers.
  virtual void Build();
  // With a file check and at most 10 paths, keeps the paths it accepts.
  virtual void FilterByFileCheck();

  // The paths in byte order, each once.
  std::set<kxString> GetFileNames() const;

  // Fewer numbers first, then the first differing number decides; numbers
  // too long for 64 bits compare as the largest value.
  static void SortByNumbers(std::list<kxString>& paths);

private:
  kxString mPath;
  uint64_t mVariableCounters = 0;
  bool mExtensionMustMatch = true;
  kxFileReaderSeriesFileCheck* mFileCheck = nullptr;
};
