/*
 * Checks that the default preference tree holds exactly the expected section and key pairs, with
 * their exact texts. kDefaults is the reference: one test looks up its rows in a new tree, another
 * gathers the pairs of a tree and compares them with the table plus kWebKeys, so a missing entry
 * fails as well as an extra one. The other tests check how values depend on each other, that two
 * trees share nothing, the text form of a colour and the delimiter lists. A new default needs a
 * row in the table and a new total.
 */
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "kxColorRGB.h"
#include "kxDefaultFileSeriesDelimiters.h"
#include "kxDefaultPreferences.h"

namespace
{
// Values are compared as text, not by meaning: a colour must match to its last decimal, and a
// number must be written the same way.
struct cDefault
{
  const char* mSection;
  const char* mKey;
  const char* mValue;
};

// The fixed defaults; section "Web" holds the maker's texts and is checked
// by its rules instead.
const cDefault kDefaults[] = {
  {"Version", "ApplicationName", "Voxima File Converter"},
  {"Version", "Major", "10"},
  {"Version", "Minor", "2"},
  {"Version", "Patch", "0"},
  {"Version", "Build", ""},
  {"Settings", "SpecialOutputFolder", "false"},
  {"Settings", "SpecialOutputFolderName", ""},
  {"Settings", "BackgroundColorFail", "0.79299998 0.29300001 0.08600000"},
  {"Settings", "BackgroundColorSuccess", "0.51999998 0.60000002 0.51999998"},
  {"Settings", "InputFolderName", ""},
  {"Settings", "StyleSheet", ":/qdarkstyle/darkstyle.qss"},
  {"DataBlockCaching", "FilePath", ""},
  {"DataBlockCaching", "FileSize[MB]", "1024"},
  {"DataBlockCaching", "WriteBufferSize[MB]", "64"},
  {"DataBlockCaching", "ReadBufferSize[MB]", "64"},
  {"DataBlockCaching", "OSReadBufferSize[KB]", "0"},
  {"DataBlockCaching", "OSWriteBufferSize[KB]", "0"},
  {"DataBlockCaching", "NumberOfReadAheadBlocks", "4"},
  {"DataBlockCaching", "kxDataBlockReaderWriter", "MultiThreaded"},
  {"DataBlockCaching", "ShowLowDiskSpaceWarning", "true"},
  {"DataBlockCaching", "IgnoreDiskError", "false"},
  {"FileLoading", "ColorHint", "ColorLUTHint"},
  {"FileLoading", "DefaultColor0", "1.00000000 0.00000000 0.00000000"},
  {"FileLoading", "DefaultColor1", "0.00000000 1.00000000 0.00000000"},
  {"FileLoading", "DefaultColor2", "0.00000000 0.00000000 1.00000000"},
  {"FileLoading", "DefaultColor3", "1.00000000 1.00000000 1.00000000"},
  {"FileLoading", "FileSeriesDelimitersX", "_X;-X"},
  {"FileLoading", "FileSeriesDelimitersY", "_Y;-Y"},
  {"FileLoading", "FileSeriesDelimitersZ", "_Z;_S;-Z"},
  {"FileLoading", "FileSeriesDelimitersC", "_C;_CH;_W;-C"},
  {"FileLoading", "FileSeriesDelimitersT", "_T;_TP;-T"},
  {"FileLoading", "FileSeriesDelimitersF", ""},
  {"FileSaving", "PartialFileExtension", ".part"},
  {"FileSaving", "Voxima3SingleFile", "true"},
  {"FileSaving", "Voxima3LZWCompression", "true"},
  {"FileSaving", "Voxima5CompressionMethod", "eCompressionAlgorithmGzipLevel2"},
  {"FileSaving", "Format", "Voxima5"},
  {"FileSaving", "Voxima5ParallelCompressAndWrite", "true"},
  {"FileSaving", "Voxima5AlwaysFlushToDisk", "true"},
  {"MultipleFilenamesSuffix", "Alphabetic", "true"},
  {"MultipleFilenamesSuffix", "InsertImageNames", "true"},
  {"MainWindow", "Geometry", ""},
  {"Thumbnail", "DefaultMode", "thumbnailMIP"},
  {"Thumbnail", "DefaultSize", "256"},
  {"Logger", "EnableLogging", "false"},
  {"Logger", "LoggingFilePath", ""},
  {"DataCollection", "UsageDataEnabled", ""},
  {"DataCollection", "UsageDataLogPath", ""},
  {"DataCollection", "UsageDataUploadInterval", "Immediately"},
  {"DataCollection", "UsageDataUploadTime", "1970-01-01 00:00:00.000"},
  {"DataCollection", "CrashReportUploadInterval", "Immediately"},
  {"DataCollection", "CrashReportUploadTime", "1970-01-01 00:00:00.000"},
  {"FileConverter", "ShowBioformatsButton", "true"},
  {"FileConverter", "FileFormatConverterChoice", ""},
};

// Only the keys are listed, for the comparison of addresses; the values are checked against each
// other in WebTextsFollowTheirForms.
const char* const kWebKeys[] = {"URL", "URLText", "VoximaOpenLink", "Vendor", "MailLink", "MailText"};

using cAddress = std::pair<kxString, kxString>;

// Flattens the two levels of the tree into section and key pairs and drops the values. A section
// without keys adds no pair, so it leaves no trace in the result.
std::set<cAddress> GetAddresses(const kxSectionContainer& container)
{
  std::set<cAddress> addresses;
  for (auto section = container.Begin(); section != container.End(); ++section)
    for (auto key = section->second->Begin(); key != section->second->End(); ++key)
      addresses.emplace(section->first, key->first);
  return addresses;
}
} // namespace

TEST(kxDefaultPreferencesTest, HoldsEveryDefaultOfTheTable)
{
  const kxSectionContainer tree = kxCreateDefaultPreferences();
  for (const cDefault& row : kDefaults)
  {
    // The loop checks all rows on the same source lines, so the trace is what names the failing
    // row. The kxString comes first because two plain character pointers cannot be joined with +.
    SCOPED_TRACE(kxString(row.mSection) + "/" + row.mKey);
    // Presence is checked apart from the value because several rows, such as Version/Build, expect
    // an empty text.
    ASSERT_TRUE(tree.HasParameter(row.mSection, row.mKey));
    EXPECT_EQ(tree.GetParameter(row.mSection, row.mKey), row.mValue);
  }
}

TEST(kxDefaultPreferencesTest, HoldsNothingBeyondTheTableAndTheWebTexts)
{
  std::set<cAddress> expected;
  for (const cDefault& row : kDefaults)
    expected.emplace(row.mSection, row.mKey);
  for (const char* key : kWebKeys)
    expected.emplace("Web", key);

  const kxSectionContainer tree = kxCreateDefaultPreferences();
  EXPECT_EQ(GetAddresses(tree), expected);
  // The set keeps a repeated pair once, so this counts distinct addresses: 54 from the table and 6
  // from kWebKeys.
  EXPECT_EQ(expected.size(), 60u);
  // The comparison above already rules these two out as long as the table lacks them; named here,
  // they still fail if somebody adds them to both the table and the tree.
  EXPECT_FALSE(tree.HasParameter("Graphics", "NumberOfThreads"));
  EXPECT_FALSE(tree.HasParameter("FileLoading", "PluginsPath"));
}

TEST(kxDefaultPreferencesTest, WebTextsFollowTheirForms)
{
  kxSectionContainer preferences;
  // Starts from an empty container, so the texts read below come from this call alone.
  kxAddWebPreferences(preferences);
  EXPECT_EQ(preferences.GetParameter("Web", "Vendor"), "Voxima");
  EXPECT_EQ(preferences.GetParameter("Web", "MailLink"),
            "mailto:" + preferences.GetParameter("Web", "MailText"));
  EXPECT_EQ(preferences.GetParameter("Web", "VoximaOpenLink"),
            preferences.GetParameter("Web", "URL") + "/open/");
  EXPECT_NE(preferences.GetParameter("Web", "URL").find(preferences.GetParameter("Web", "URLText")),
            kxString::npos);
}

TEST(kxDefaultPreferencesTest, EveryCallGivesAnIndependentTree)
{
  kxSectionContainer first = kxCreateDefaultPreferences();
  first.SetParameter("Logger", "EnableLogging", "true");
  first.RemoveSection("Web");

  // Built after the first tree was changed: if the two shared any storage, the new value or the
  // removed section would show here.
  const kxSectionContainer second = kxCreateDefaultPreferences();
  EXPECT_EQ(second.GetParameter("Logger", "EnableLogging"), "false");
  EXPECT_TRUE(second.HasSection("Web"));
}

TEST(kxDefaultPreferencesTest, ColourTextHasThreeFixedComponentsAndNoTrailingBlank)
{
  // The 8 is the number of decimals, which gives the same text as the DefaultColor0 row of the
  // table.
  EXPECT_EQ(kxToString(kxColorRGB{1.0f, 0.0f, 0.0f}, int16_t{8}), "1.00000000 0.00000000 0.00000000");
}

TEST(kxDefaultFileSeriesDelimitersTest, TreeCarriesTheBuiltInListsUnderTheirKeys)
{
  const kxSectionContainer tree = kxCreateDefaultPreferences();
  const kxDefaultFileSeriesDelimiters delimiters;
  // Without this check an empty collection would skip the loop and pass.
  ASSERT_EQ(delimiters.GetDelimiters().size(), 6u);
  for (const auto& [index, list] : delimiters.GetDelimiters())
    EXPECT_EQ(tree.GetParameter("FileLoading", kxDefaultFileSeriesDelimiters::GetPreferenceKey(index)),
              list);
  // Indexes on either side of the six lists give an empty key.
  EXPECT_EQ(kxDefaultFileSeriesDelimiters::GetPreferenceKey(6), "");
  EXPECT_EQ(kxDefaultFileSeriesDelimiters::GetPreferenceKey(-1), "");
}
