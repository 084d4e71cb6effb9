/*
 * Checks the lookups between file format ids, names and extensions, which are filled from the
 * converter's answer. A kxFakeConverter supplies that answer and counts its calls, so the tests
 * can show that many lookups cost one call, even when the answer is empty.
 */
#include <gtest/gtest.h>

#include "kxConverterTestSupport.h"
#include "kxFileFormatNames.h"
#include "kxLogger.h"

TEST(kxFileFormatNames, StripsAtMostOneSeriesSuffix)
{
  // Only a suffix at the very end goes, and only one: "Example (series) (Series)" keeps its first.
  // Case matters, as "(SERIES)" stays.
  const std::vector<std::pair<kxString, kxString>> cases = {
    {"Example (series)", "Example"},
    {"Example (Series)", "Example"},
    {"Example (adjustable file series)", "Example"},
    {"Example (series) (Series)", "Example (series)"},
    {"Example (SERIES)", "Example (SERIES)"},
    {"(series) Example", "(series) Example"}};
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(kxFileFormatNames::StripSeriesSuffix(name), expected) << name;
}

TEST(kxFileFormatNames, FirstLookupLoadsTheListOnce)
{
  kxFakeConverter converter;
  converter.Install();
  converter.SetAnswer(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FileFormats>\n"
    "<FileFormat Format=\"Tiff\" Description=\"TIFF (series)\">\n<Extensions>\n"
    "<Extension value=\"tif\"/>\n<Extension value=\"tiff\"/>\n</Extensions>\n</FileFormat>\n"
    "<FileFormat Format=\"b\" Description=\"Example\">\n<Extensions>\n"
    "<Extension value=\"lsm\"/>\n<Extension value=\"tif\"/>\n</Extensions>\n</FileFormat>\n"
    "<FileFormat Format=\"a\" Description=\"Example (adjustable file series)\"/>\n"
    "<FileFormat Format=\"Voxima5\" Description=\"Native\">\n<Extensions>\n"
    "<Extension value=\"vxf\"/>\n</Extensions>\n</FileFormat>\n"
    "<FileFormat Format=\"VoximaSceneFile\" Description=\"Scene\"/>\n"
    "</FileFormats>\n");

  // Ids are sorted, so "a" comes before "b" although the answer lists "b" first. The two native
  // formats are left out.
  EXPECT_EQ(kxGetFileFormatIds(), (std::vector<kxString>{"Tiff", "a", "b"}));
  // Without their suffixes the searched name and the names of "a" and "b" are all "Example"; the
  // first id in order wins.
  EXPECT_EQ(kxGetFileFormatId("Example (series)"), "a");
  EXPECT_EQ(kxGetFileFormatId("TIFF"), "Tiff");
  EXPECT_EQ(kxGetFileFormatId("Unknown"), "");
  EXPECT_EQ(kxGetFileFormatName("Voxima5"), "");
  // A native format has no name here but keeps its extensions, so the text starts with the blank
  // before the bracket.
  EXPECT_EQ(kxGetFileFormatText("Voxima5"), " (vxf)");
  EXPECT_EQ(kxGetFileFormatText("Tiff"), "TIFF (tif, tiff)");
  EXPECT_EQ(kxGetFileFormatText("b"), "Example (lsm, tif)");
  // The native formats' extensions are no inputs.
  EXPECT_EQ(kxGetFileFormatExtensions(), (std::vector<kxString>{"lsm", "tif", "tiff"}));
  EXPECT_EQ(kxGetFileFormatText("missing"), " ()");
  EXPECT_EQ(converter.GetCallCount(), 1);
  EXPECT_EQ(converter.GetArguments(0), std::vector<kxString>{"--fileformats"});
}

TEST(kxFileFormatNames, EmptyAnswerIsLoggedOnceAndStaysEmpty)
{
  kxFakeConverter converter;
  converter.Install();
  kxLogger::StartCapture(kxLogger::LevelError);
  // No answer was set, so the converter prints nothing and exits normally. The empty result is
  // remembered: three lookups lead to one call and one logged error.
  EXPECT_TRUE(kxGetFileFormatIds().empty());
  EXPECT_EQ(kxGetFileFormatText("Tiff"), " ()");
  EXPECT_EQ(kxGetFileFormatId("TIFF"), "");
  EXPECT_EQ(kxLogger::GetCapturedLines(kxLogger::LevelError).size(), 1u);
  kxLogger::StopCapture();
  EXPECT_EQ(converter.GetCallCount(), 1);
}
