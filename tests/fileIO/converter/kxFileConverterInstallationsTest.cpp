/*
 * Checks how converter installations and the converter chosen for each file format are kept in a
 * preferences section. Both are stored as a semicolon-separated list plus one key per entry, and
 * an installation has a further key for its enabled state. The tests change a kxSectionContainer
 * through one object and then build a new object from the same container, so what they see has
 * gone through the stored text. Files on disk matter as well: whether a plugin counts as enabled
 * depends on its file being there.
 */
#include <gtest/gtest.h>

#include "kxFileConverterInstallations.h"
#include "kxFileFormatConverterChoice.h"
#include "kxFileTools.h"
#include "kxTestSandbox.h"

namespace
{
const kxString kSection = "FileConverter";

// The folder is named after the file, so programs with different names do not share one.
kxString MakeExecutable(const kxString& name)
{
  const kxString path = kxTestSandbox::MakeFolder("bin-" + name) + name;
  kxFileTools::WriteStringIntoFile(path, kxString("#!/bin/sh\n"));
  return path;
}
} // namespace

TEST(kxFileConverterInstallations, SettingThePluginPathCreatesItEnabled)
{
  const kxString plugin = MakeExecutable("VoximaConvertBioformats");
  kxSectionContainer preferences;
  // The object is a temporary and Save is not called, so SetPluginPath itself must write the three
  // keys read below.
  kxFileConverterInstallations(preferences).SetPluginPath(plugin);
  EXPECT_EQ(preferences.GetParameter(kSection, "FileConverterInstallations"), "VoximaConvertBioformats");
  EXPECT_EQ(preferences.GetParameter(kSection, "VoximaConvertBioformats"), plugin);
  EXPECT_EQ(preferences.GetParameter(kSection, "VoximaConvertBioformats_Enabled"), "true");

  const kxFileConverterInstallations loaded(preferences);
  EXPECT_TRUE(loaded.IsPluginUsable());
  EXPECT_EQ(loaded.GetPluginPath(), plugin);
  EXPECT_TRUE(kxFileTools::Remove(plugin));
  // The stored value is still "true", but a new object finds the file gone and reports the plugin
  // as disabled.
  EXPECT_FALSE(kxFileConverterInstallations(preferences).IsPluginEnabled());
}

TEST(kxFileConverterInstallations, StoresIdsUnderKeysWithUnderscores)
{
  const kxString dotted = MakeExecutable("Conv.Two");
  const kxString underscored = MakeExecutable("My_Conv");
  const kxString plain = MakeExecutable("ConvOne.bin");
  kxSectionContainer preferences;
  {
    kxFileConverterInstallations installations(preferences);
    // AddInstallation refuses a path without a file, and also a path it already holds. The id
    // comes from the file name without its extension: "ConvOne.bin" becomes "ConvOne".
    EXPECT_FALSE(installations.AddInstallation(plain + ".missing"));
    EXPECT_TRUE(installations.AddInstallation(plain));
    EXPECT_FALSE(installations.AddInstallation(plain));
    installations.AddOrUpdate("Conv.Two", dotted, "", true);
    installations.AddOrUpdate("My_Conv", underscored, "", true);
    installations.Save();
  }
  EXPECT_EQ(preferences.GetParameter(kSection, "FileConverterInstallations"), "ConvOne;Conv_Two;My_Conv");
  const kxFileConverterInstallations loaded(preferences);
  // Saving turns dots into underscores and loading turns underscores into dots. "Conv.Two" comes
  // back unchanged, but "My_Conv" returns as "My.Conv", so after a reload it must be looked up
  // under that id.
  EXPECT_EQ(loaded.GetIds(), (std::vector<kxString>{"ConvOne", "Conv.Two", "My.Conv"}));
  EXPECT_EQ(loaded.GetPath("ConvOne"), plain);
  EXPECT_EQ(loaded.GetPath("Conv.Two"), dotted);
  EXPECT_TRUE(loaded.IsEnabled("My.Conv"));
  EXPECT_EQ(loaded.GetPath("unknown"), "");
  EXPECT_FALSE(loaded.IsEnabled("unknown"));
}

TEST(kxFileConverterInstallations, MissingEnabledKeyReadsAsDisabled)
{
  const kxString plugin = MakeExecutable("VoximaConvertBioformats");
  // "Gone" has no path key and the final semicolon leaves an empty entry; neither becomes an id.
  // The plugin is listed, yet without its enabled key it stays off.
  kxSectionContainer preferences({{kSection,
                                   {{"FileConverterInstallations", "VoximaConvertBioformats;Gone;"},
                                    {"VoximaConvertBioformats", plugin}}}});
  const kxFileConverterInstallations installations(preferences);
  EXPECT_EQ(installations.GetIds(), std::vector<kxString>{"VoximaConvertBioformats"});
  EXPECT_FALSE(installations.IsPluginEnabled());
  EXPECT_FALSE(installations.IsPluginUsable());
}

TEST(kxFileConverterInstallations, ADisabledSaveSticksUntilEnabledAgain)
{
  const kxString plugin = MakeExecutable("VoximaConvertBioformats");
  kxSectionContainer preferences;
  kxFileConverterInstallations(preferences).SetPluginPath(plugin);
  kxFileTools::Remove(plugin);
  // Saving while the file is missing writes the disabled state into the preferences. Putting the
  // file back is then not enough, unlike a mere load, which leaves the stored value alone.
  kxFileConverterInstallations(preferences).Save();
  kxFileTools::WriteStringIntoFile(plugin, kxString("#!/bin/sh\n"));
  kxFileConverterInstallations back(preferences);
  EXPECT_FALSE(back.IsPluginEnabled());
  back.SetPluginEnabled(true);
  // The new object sees the change although Save was not called, so SetPluginEnabled stores it at
  // once.
  EXPECT_TRUE(kxFileConverterInstallations(preferences).IsPluginUsable());
}

TEST(kxFileFormatConverterChoice, ReadsListedFormatsAndTakesTheFirst)
{
  // The empty entry and "Unset", which has no converter key, are dropped on reading, while the
  // repeated "Tiff" is kept. Saving therefore writes the list without "Unset" and with both "Tiff"
  // entries.
  kxSectionContainer preferences({{kSection,
                                   {{"FileFormatConverterChoice", "Tiff;;OmeTiff;Tiff;Unset"},
                                    {"Tiff", "VoximaConvertBioformats"},
                                    {"OmeTiff", "VoximaConvert"}}}});
  kxFileFormatConverterChoice choice(preferences);
  EXPECT_EQ(choice.GetFormats(), (std::vector<kxString>{"Tiff", "OmeTiff", "Tiff"}));
  EXPECT_EQ(choice.GetConverter("Tiff"), "VoximaConvertBioformats");
  EXPECT_EQ(choice.GetConverter("Unset"), "");
  // True because "Tiff" is mapped to the plugin; one such format is enough.
  EXPECT_TRUE(kxFileConverterInstallations(preferences).IsPluginChosenForAnyFormat());

  choice.Add("ImageJTiff", "VoximaConvert");
  choice.SaveConverterChoice();
  EXPECT_EQ(preferences.GetParameter(kSection, "FileFormatConverterChoice"),
            "Tiff;OmeTiff;Tiff;ImageJTiff");
  EXPECT_EQ(kxFileFormatConverterChoice(preferences).GetConverter("ImageJTiff"), "VoximaConvert");
}
