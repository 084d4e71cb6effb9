#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "kxString.h"
#include "kxStringTools.h"

// Finds the installed copies of the maker's products and picks the newest of
// one product. It looks at the folders below the maker's folder in the
// program-files folder; the installer's product register of other platforms
// has no counterpart here and finds nothing. No state, no lock: any thread
// may call it.
class kxInstalledVersion
{
public:
  kxInstalledVersion() = delete;

  enum cProduct : int32_t
  {
    ProductVoxima = 0,
    ProductVoximaViewer = 1,
    ProductVoximaFileConverter = 2,
    ProductVoximaStitcher = 3,
    ProductVoximaConvertBioformats = 4
  };
  enum cResultMode : int32_t
  {
    // The product name, a blank and the version.
    ResultDisplayText = 0,
    // The product's executable in the folder of the newest version.
    ResultExecutablePath = 1
  };

  // Version texts ordered by their three numbers (see IsOlderVersion).
  struct cVersionOrder
  {
    bool operator()(const kxString& version1, const kxString& version2) const;
  };
  // Version to folder; of two finds of one version the first stays.
  using cVersionMap = std::map<kxString, kxString, cVersionOrder>;
  using cEnvironment = std::vector<std::pair<kxString, kxString>>;

  // What the product register scan reports after its last step: no more
  // products.
  static constexpr uint32_t kNoMoreProducts = 259;

  // "" when no version was found or for an unknown result mode.
  static kxString GetLatest(int32_t product, int32_t resultMode);
  // "" for an unknown product.
  static kxString GetProductName(int32_t product);
  // Adds the sub-folders of the maker's folder "Tarnhold" in the
  // program-files folder whose names hold the product and a version.
  static void ScanInstallationFolders(const kxString& productName, cVersionMap& versions);
  // The same below the program-files folder given; "" (not known) scans
  // nothing.
  static void ScanInstallationFolders(const kxString& productName, cVersionMap& versions,
                                      const kxString& programFilesFolder);
  // Adds nothing: there is no product register. Returns kNoMoreProducts.
  static uint32_t ScanInstalledProducts(const kxString& productName, cVersionMap& versions);
  // Whether the text holds the product name followed, after an optional
  // " x64", by a digit or one white-space character and a digit.
  static bool MatchesProduct(const kxString& productName, const kxString& text);
  // The first 'a.b.c' in the text (the second separator may be any
  // character); "" when there is none.
  static kxString ExtractVersion(const kxString& text);
  // Compares the three numbers in turn; a missing number counts as 0.
  static bool IsOlderVersion(const kxString& version1, const kxString& version2);
  static kxString GetExecutablePath(const kxString& folder, const kxString& productName);
  // Writes the versions and their folders to standard output, oldest first.
  static void PrintVersions(const cVersionMap& versions);
  // The text after "Location: " to the end, where that stands at the start
  // or after white space; "" when it is not there.
  static kxString ExtractLocation(const kxString& text);
  // Runs the program in the temporary folder of the system information, with
  // the given environment variables set on top of this process's, and
  // returns its standard output, each line ended by "\n". Any failure, a
  // non-zero exit included, gives "".
  static kxString RunProcess(const kxString& program, const kxStringList& arguments,
                             const cEnvironment& environment);
};
