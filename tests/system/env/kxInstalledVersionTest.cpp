#include "kxInstalledVersion.h"

#include <unistd.h>

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxFileTestSupport.h"
#include "kxMockEnv.h"
#include "kxScopedEnvironmentVariable.h"
#include "kxTestSandbox.h"
#include "kxTestSysInfo.h"

namespace
{
namespace stdfs = std::filesystem;
using testing::ElementsAre;
using testing::Pair;

// A program-files folder of the test's own with the maker's folder in it:
// Voxima 9.5.1/, Voxima x64 10.2.0/, VoximaViewer 11.0.0/, Voxima notes/ and a
// file "Voxima 12.0.0".
std::string MakeProgramFiles()
{
  const std::string programFiles = kxTestSandbox::MakeFolder("programFiles");
  const std::string maker = programFiles + "Tarnhold/";
  for (const char* folder : {"Voxima 9.5.1", "Voxima x64 10.2.0", "VoximaViewer 11.0.0", "Voxima notes"})
    stdfs::create_directories(maker + folder);
  kxWriteTestFile(maker + "Voxima 12.0.0", "");
  return programFiles;
}

// System information whose temporary folder is the sandbox's.
class cSandboxSysInfo : public kxTestSysInfo
{
public:
  cSandboxSysInfo() : kxTestSysInfo(1, {1}) {}
  kxString GetTempPath() const override { return std::string(std::getenv("TMPDIR")) + "/"; }
};

// Installs, once per process, an environment whose factory makes
// cSandboxSysInfo objects.
void InstallEnvironment()
{
  static const bool installed = [] {
    ON_CALL(kxInstallMockEnvFactory(), CreateSysInfo()).WillByDefault([] {
      return new cSandboxSysInfo();
    });
    return true;
  }();
  (void)installed;
}

TEST(kxInstalledVersion, ProductNames)
{
  const std::pair<int32_t, const char*> cases[] = {
    {0, "Voxima"},
    {1, "VoximaViewer"},
    {2, "VoximaFileConverter"},
    {3, "VoximaStitcher"},
    {4, "VoximaConvertBioformats"},
    {5, ""},
    {-1, ""},
  };
  for (const auto& [product, name] : cases)
    EXPECT_EQ(kxInstalledVersion::GetProductName(product), name) << product;
}

TEST(kxInstalledVersion, ProductAndVersionPatterns)
{
  struct cCase
  {
    const char* mText;
    bool mIsVoxima;
    const char* mVersion;
  };
  const cCase cases[] = {
    {"Voxima x64 9.5.1", true, "9.5.1"},
    {"Voxima 10.2.0", true, "10.2.0"},
    {"Voxima10.2.0 beta", true, "10.2.0"},
    {"VoximaViewer 10.2.0", false, "10.2.0"},
    {"Voxima  10.2.0", false, "10.2.0"},
    {"Voxima notes", false, ""},
    {"Voxima 10.2", true, ""},
    {"Tools for Voxima 1.2-3", true, "1.2-3"},
  };
  for (const cCase& row : cases)
  {
    EXPECT_EQ(kxInstalledVersion::MatchesProduct("Voxima", row.mText), row.mIsVoxima) << row.mText;
    EXPECT_EQ(kxInstalledVersion::ExtractVersion(row.mText), row.mVersion) << row.mText;
  }
  // Without a name any text with a digit matches.
  EXPECT_TRUE(kxInstalledVersion::MatchesProduct("", "Other 1.0.0"));
  EXPECT_FALSE(kxInstalledVersion::MatchesProduct("", "Other"));
}

TEST(kxInstalledVersion, VersionsCompareByNumbers)
{
  const std::pair<const char*, const char*> olderNewer[] = {
    {"9.10.3", "10.2.0"}, {"9.9.9", "9.10.3"}, {"10.2.0", "10.2.1"}, {"1.2", "1.2.1"}};
  for (const auto& [older, newer] : olderNewer)
  {
    EXPECT_TRUE(kxInstalledVersion::IsOlderVersion(older, newer)) << older << " " << newer;
    EXPECT_FALSE(kxInstalledVersion::IsOlderVersion(newer, older)) << older << " " << newer;
  }
  EXPECT_FALSE(kxInstalledVersion::IsOlderVersion("10.2.0", "10-2-0"));

  kxInstalledVersion::cVersionMap versions;
  versions.emplace("10.2.0", "first");
  versions.emplace("9.10.3", "older");
  versions.emplace("10-2-0", "second");
  EXPECT_THAT(versions, ElementsAre(Pair("9.10.3", "older"), Pair("10.2.0", "first")));
}

TEST(kxInstalledVersion, LatestOfTheInstalledFolders)
{
  const std::string programFiles = MakeProgramFiles();
  const kxScopedEnvironmentVariable variable("KX_PROGRAM_FILES_DIR", programFiles.c_str());
  const std::string maker = programFiles + "Tarnhold/";
  struct cCase
  {
    int32_t mProduct;
    int32_t mMode;
    std::string mResult;
  };
  const cCase cases[] = {
    {kxInstalledVersion::ProductVoxima, kxInstalledVersion::ResultDisplayText, "Voxima 10.2.0"},
    {kxInstalledVersion::ProductVoxima, kxInstalledVersion::ResultExecutablePath,
     maker + "Voxima x64 10.2.0/Voxima"},
    {kxInstalledVersion::ProductVoxima, 2, ""},
    {kxInstalledVersion::ProductVoximaViewer, kxInstalledVersion::ResultDisplayText,
     "VoximaViewer 11.0.0"},
    {kxInstalledVersion::ProductVoximaStitcher, kxInstalledVersion::ResultDisplayText, ""},
    {kxInstalledVersion::ProductVoximaStitcher, kxInstalledVersion::ResultExecutablePath, ""},
    // No name: any folder with a version, and a path that ends in the folder.
    {7, kxInstalledVersion::ResultExecutablePath, maker + "VoximaViewer 11.0.0/"},
  };
  for (const cCase& row : cases)
    EXPECT_EQ(kxInstalledVersion::GetLatest(row.mProduct, row.mMode), row.mResult)
      << row.mProduct << " " << row.mMode;
}

TEST(kxInstalledVersion, EarlierFindsOfAVersionStay)
{
  const std::string programFiles = MakeProgramFiles();
  kxInstalledVersion::cVersionMap versions;
  versions.emplace("10.2.0", "/found/before/");
  kxInstalledVersion::ScanInstallationFolders("Voxima", versions, programFiles);
  EXPECT_THAT(versions, ElementsAre(Pair("9.5.1", programFiles + "Tarnhold/Voxima 9.5.1/"),
                                    Pair("10.2.0", "/found/before/")));
  // The product register finds nothing here.
  EXPECT_EQ(kxInstalledVersion::ScanInstalledProducts("Voxima", versions),
            kxInstalledVersion::kNoMoreProducts);
  EXPECT_EQ(versions.size(), 2u);
}

TEST(kxInstalledVersion, AnUnknownProgramFilesFolderIsNotScanned)
{
  // The maker's folder is there, but in the working folder.
  const std::string working = MakeProgramFiles();
  const std::string former = stdfs::current_path();
  ASSERT_EQ(chdir(working.c_str()), 0);
  kxInstalledVersion::cVersionMap versions;
  kxInstalledVersion::ScanInstallationFolders("Voxima", versions, "");
  ASSERT_EQ(chdir(former.c_str()), 0);
  EXPECT_TRUE(versions.empty());
}

TEST(kxInstalledVersion, PrintVersions)
{
  kxInstalledVersion::cVersionMap versions;
  versions.emplace("10.2.0", "/opt/Tarnhold/Voxima 10.2.0/");
  versions.emplace("9.5.1", "/opt/Tarnhold/Voxima 9.5.1/");
  testing::internal::CaptureStdout();
  kxInstalledVersion::PrintVersions(versions);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "kxInstalledVersion detected the following versions on the system:\n"
            "(version\t->\tdirectory)\n"
            "9.5.1\t->\t/opt/Tarnhold/Voxima 9.5.1/\n"
            "10.2.0\t->\t/opt/Tarnhold/Voxima 10.2.0/\n");
}

TEST(kxInstalledVersion, ExtractLocation)
{
  const std::pair<const char*, const char*> cases[] = {
    {"Location: /opt/a b", "/opt/a b"},
    {"Name: Voxima\tLocation: /opt/x", "/opt/x"},
    {"Name: Voxima\nLocation: /opt/y", "/opt/y"},
    {"NoLocation: /opt/z", ""},
    {"Location:", ""},
  };
  for (const auto& [text, location] : cases)
    EXPECT_EQ(kxInstalledVersion::ExtractLocation(text), location) << text;
}

TEST(kxInstalledVersion, RunProcessGivesStandardOutputOfASuccessfulRun)
{
  InstallEnvironment();
  const std::string script = "printf '%s\\n' \"$1\" \"$KX_FIRST\" \"$KX_SECOND\"; pwd; "
                             "echo noise >&2; printf 'no line end'";
  EXPECT_EQ(kxInstalledVersion::RunProcess("/bin/sh", {"-c", script, "name", "one argument"},
                                           {{"KX_FIRST", "1"}, {"KX_SECOND", "two words"}}),
            "one argument\n1\ntwo words\n" + std::string(std::getenv("TMPDIR")) + "\nno line end\n");
  // The variables were set for the child only.
  EXPECT_EQ(std::getenv("KX_FIRST"), nullptr);

  struct cCase
  {
    const char* mName;
    std::string mProgram;
    kxStringList mArguments;
  };
  const cCase failures[] = {
    {"non-zero exit", "/bin/sh", {"-c", "echo partial; exit 3"}},
    {"missing program", kxTestSandbox::GetRoot() + "missing", {}},
    {"killed", "/bin/sh", {"-c", "echo partial; kill -9 $$"}},
  };
  for (const cCase& row : failures)
    EXPECT_EQ(kxInstalledVersion::RunProcess(row.mProgram, row.mArguments, {}), "") << row.mName;
}
} // namespace
