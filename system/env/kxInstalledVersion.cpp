/*
 * Finds installed product copies by matching folder names against regular expressions and returns
 * the newest as display text or as a path. GetLatest drives the work: it turns the product number
 * into a name, lets both scans fill one map and takes the map's last entry. The map is ordered by
 * the parsed version numbers, so that comparison decides both which copy is newest and which finds
 * count as the same version.
 */
#include "kxInstalledVersion.h"

#include <array>
#include <iostream>
#include <locale>
#include <sstream>

#include <boost/regex.hpp>

#include "kxFileTools.h"
#include "kxKnownFolders.h"
#include "kxUserFolders.h"

namespace
{
// Skips one character of any kind between the numbers, so "10.1.2" gives {10, 1, 2}. Once the text
// runs out the remaining reads fail and leave zeros: "9.5" gives {9, 5, 0}.
std::array<int32_t, 3> ParseVersion(const kxString& version)
{
  std::array<int32_t, 3> numbers{0, 0, 0};
  std::istringstream stream(version);
  // A global locale that groups digits with "." could otherwise swallow the separators as part of
  // one number.
  stream.imbue(std::locale::classic());
  stream >> numbers[0];
  stream.ignore(1);
  stream >> numbers[1];
  stream.ignore(1);
  stream >> numbers[2];
  return numbers;
}

// The first match of `pattern` in the text, or of its group `group`; "" when
// there is none.
kxString SearchFor(const boost::regex& pattern, const kxString& text, int group)
{
  boost::smatch match;
  return boost::regex_search(text, match, pattern) ? kxString(match[group]) : kxString();
}
} // namespace

bool kxInstalledVersion::cVersionOrder::operator()(const kxString& version1,
                                                   const kxString& version2) const
{
  return IsOlderVersion(version1, version2);
}

kxString kxInstalledVersion::GetLatest(int32_t product, int32_t resultMode)
{
  const kxString productName = GetProductName(product);
  cVersionMap versions;
  ScanInstallationFolders(productName, versions);
  ScanInstalledProducts(productName, versions);
  if (versions.empty())
    return kxString();
  // The last entry has the highest version: of 9.5.0 and 10.1.2 it is 10.1.2, where plain text
  // order would pick 9.5.0.
  const auto& [version, folder] = *versions.rbegin();
  if (resultMode == ResultDisplayText)
    return productName + " " + version;
  if (resultMode == ResultExecutablePath)
    return GetExecutablePath(folder, productName);
  return kxString();
}

kxString kxInstalledVersion::GetProductName(int32_t product)
{
  static const char* const names[] = {"Voxima", "VoximaViewer", "VoximaFileConverter", "VoximaStitcher",
                                      "VoximaConvertBioformats"};
  return product >= 0 && product < 5 ? names[product] : "";
}

void kxInstalledVersion::ScanInstallationFolders(const kxString& productName, cVersionMap& versions)
{
  ScanInstallationFolders(productName, versions, kxGetProgramFilesFolder());
}

void kxInstalledVersion::ScanInstallationFolders(const kxString& productName, cVersionMap& versions,
                                                 const kxString& programFilesFolder)
{
  // Without it the maker's folder would become a relative path, looked for
  // in whatever the working folder is.
  if (programFilesFolder.empty())
    return;
  const kxString makerFolder = kxFileTools::AddTrailingSeparator(programFilesFolder) + kMakerFolderName;
  for (const kxString& name : kxFileTools::GetDirectories(makerFolder))
  {
    if (!MatchesProduct(productName, name))
      continue;
    const kxString version = ExtractVersion(name);
    if (!version.empty())
      versions.emplace(version, kxFileTools::AddTrailingSeparator(
                                  kxFileTools::AddTrailingSeparator(makerFolder) + name));
  }
}

uint32_t kxInstalledVersion::ScanInstalledProducts(const kxString& productName, cVersionMap& versions)
{
  return kNoMoreProducts;
}

bool kxInstalledVersion::MatchesProduct(const kxString& productName, const kxString& text)
{
  // The name enters the pattern unescaped, which works for the names of GetProductName because
  // they hold only letters. The digit required behind it keeps "Voxima" from matching
  // "VoximaViewer 10.1.2", while "Voxima x64 10.1.2" matches.
  const boost::regex pattern("(" + productName + ")( x64|)(\\d|\\s\\d)");
  return boost::regex_search(text, pattern);
}

kxString kxInstalledVersion::ExtractVersion(const kxString& text)
{
  // In "Voxima x64 10.1.2" the 64 is passed over because no dot follows it, and the result is
  // "10.1.2". "Voxima 9.5" gives "", so the folder scan leaves such a folder out.
  static const boost::regex pattern("\\d+(\\.\\d+.\\d+)");
  return SearchFor(pattern, text, 0);
}

bool kxInstalledVersion::IsOlderVersion(const kxString& version1, const kxString& version2)
{
  // Arrays compare element by element, which gives the strict ordering that the map's comparator
  // must have.
  return ParseVersion(version1) < ParseVersion(version2);
}

kxString kxInstalledVersion::GetExecutablePath(const kxString& folder, const kxString& productName)
{
  return kxFileTools::AddTrailingSeparator(folder) + productName;
}

void kxInstalledVersion::PrintVersions(const cVersionMap& versions)
{
  std::cout << "kxInstalledVersion detected the following versions on the system:\n"
            << "(version\t->\tdirectory)\n";
  for (const auto& [version, folder] : versions)
    std::cout << version << "\t->\t" << folder << "\n";
}

kxString kxInstalledVersion::ExtractLocation(const kxString& text)
{
  static const boost::regex pattern("(?:^|\\s)Location: (.+)$");
  return SearchFor(pattern, text, 1);
}
