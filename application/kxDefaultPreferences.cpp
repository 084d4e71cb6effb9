#include "kxDefaultPreferences.h"

#include "kxColorRGB.h"
#include "kxCompressionAlgorithm.h"
#include "kxDefaultFileSeriesDelimiters.h"
#include "kxProgramVersion.h"
#include "kxStringConvert.h"
#include "kxStyleSheetManager.h"

namespace
{
// Colours are stored with 8 decimals of their single-precision values.
kxString ColorText(float red, float green, float blue)
{
  return kxToString(kxColorRGB{red, green, blue}, int16_t{8});
}

const char kNeverUploaded[] = "1970-01-01 00:00:00.000";
} // namespace

kxSectionContainer kxCreateDefaultPreferences()
{
  kxSectionContainer preferences;
  auto set = [&preferences](const kxString& section, const kxString& key, const kxString& value) {
    preferences.GetOrCreateSection(section).SetParameter(key, value);
  };

  const kxProgramVersion& version = kxGetProgramVersion();
  set("Version", "ApplicationName", "Voxima File Converter");
  set("Version", "Major", kxToString(version.GetMajor()));
  set("Version", "Minor", kxToString(version.GetMinor()));
  set("Version", "Patch", kxToString(version.GetPatch()));
  set("Version", "Build", "");

  set("Settings", "SpecialOutputFolder", kxToString(false));
  set("Settings", "SpecialOutputFolderName", "");
  set("Settings", "BackgroundColorFail", ColorText(0.793f, 0.293f, 0.086f));
  set("Settings", "BackgroundColorSuccess", ColorText(0.52f, 0.6f, 0.52f));
  set("Settings", "InputFolderName", "");

  set("DataBlockCaching", "FilePath", "");
  set("DataBlockCaching", "FileSize[MB]", kxToString(int32_t{1024}));
  set("DataBlockCaching", "WriteBufferSize[MB]", kxToString(int32_t{64}));
  set("DataBlockCaching", "ReadBufferSize[MB]", kxToString(int32_t{64}));
  set("DataBlockCaching", "OSReadBufferSize[KB]", kxToString(int32_t{0}));
  set("DataBlockCaching", "OSWriteBufferSize[KB]", kxToString(int32_t{0}));
  set("DataBlockCaching", "NumberOfReadAheadBlocks", kxToString(int32_t{4}));
  set("DataBlockCaching", "kxDataBlockReaderWriter", "MultiThreaded");
  set("DataBlockCaching", "ShowLowDiskSpaceWarning", kxToString(true));
  set("DataBlockCaching", "IgnoreDiskError", kxToString(false));

  set("FileLoading", "ColorHint", "ColorLUTHint");
  set("FileLoading", "DefaultColor0", ColorText(1.0f, 0.0f, 0.0f));
  set("FileLoading", "DefaultColor1", ColorText(0.0f, 1.0f, 0.0f));
  set("FileLoading", "DefaultColor2", ColorText(0.0f, 0.0f, 1.0f));
  set("FileLoading", "DefaultColor3", ColorText(1.0f, 1.0f, 1.0f));
  const kxDefaultFileSeriesDelimiters defaultDelimiters;
  for (const auto& [index, delimiters] : defaultDelimiters.GetDelimiters())
    set("FileLoading", kxDefaultFileSeriesDelimiters::GetPreferenceKey(index), delimiters);

  set("FileSaving", "PartialFileExtension", ".part");
  set("FileSaving", "Voxima3SingleFile", kxToString(true));
  set("FileSaving", "Voxima3LZWCompression", kxToString(true));
  set("FileSaving", "Voxima5CompressionMethod",
      kxCompressionAlgorithmToName(kxCompressionAlgorithm(kDefaultCompressionCode)));
  set("FileSaving", "Format", "Voxima5");
  set("FileSaving", "Voxima5ParallelCompressAndWrite", kxToString(true));
  set("FileSaving", "Voxima5AlwaysFlushToDisk", kxToString(true));

  set("MultipleFilenamesSuffix", "Alphabetic", kxToString(true));
  set("MultipleFilenamesSuffix", "InsertImageNames", kxToString(true));

  set("MainWindow", "Geometry", "");

  set("Thumbnail", "DefaultMode", "thumbnailMIP");
  set("Thumbnail", "DefaultSize", kxToString(int32_t{256}));

  set("Settings", "StyleSheet", kxStyleSheetManager::GetDarkTheme().mPath);

  set("Logger", "EnableLogging", kxToString(false));
  set("Logger", "LoggingFilePath", "");

  set("DataCollection", "UsageDataEnabled", "");
  set("DataCollection", "UsageDataLogPath", "");
  set("DataCollection", "UsageDataUploadInterval", "Immediately");
  set("DataCollection", "UsageDataUploadTime", kNeverUploaded);
  set("DataCollection", "CrashReportUploadInterval", "Immediately");
  set("DataCollection", "CrashReportUploadTime", kNeverUploaded);

  set("FileConverter", "ShowBioformatsButton", kxToString(true));
  set("FileConverter", "FileFormatConverterChoice", "");

  kxAddWebPreferences(preferences);
  return preferences;
}

void kxAddWebPreferences(kxSectionContainer& preferences)
{
  kxParameterSection& web = preferences.GetOrCreateSection("Web");
  web.SetParameter("URL", "https://www.voxima.example");
  web.SetParameter("URLText", "www.voxima.example");
  web.SetParameter("VoximaOpenLink", "https://www.voxima.example/open/");
  web.SetParameter("Vendor", "Voxima");
  web.SetParameter("MailLink", "mailto:support@voxima.example");
  web.SetParameter("MailText", "support@voxima.example");
}
