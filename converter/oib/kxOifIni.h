#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

// The INI text of OIF main files and of an OIB's OibInfo.txt: "[Section]"
// lines and "Key=Value" lines, as UTF-16 with a byte order mark or as
// 8-bit text. Values lose one pair of surrounding quotes.
class kxOifIni
{
public:
  static kxOifIni Parse(const std::string& bytes);

  // The value, "" when the section or key is missing.
  std::string Get(const std::string& section, const std::string& key) const;
  bool HasSection(const std::string& section) const;
  // The keys and values of `section` in the file's order; empty when missing.
  const std::vector<std::pair<std::string, std::string>>& GetSection(const std::string& section) const;

private:
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> mSections;
};
