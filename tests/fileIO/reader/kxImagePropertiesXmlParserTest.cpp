/*
 * Checks the parser that turns an XML description of an image into sections of parameters, and its
 * second form that fills maps with file formats. The property tests wrap child elements in a
 * minimal document, parse it and look at two views of the result: Info with values prepared for
 * display, and ConfigurationsInfo with values close to the input. Numbers that depend on the
 * application's units are formatted through the same unit object in the expectations, so the tests
 * don't fix a unit or a notation.
 */
#include <gtest/gtest.h>

#include "kxApplicationUnit.h"
#include "kxApplicationUnitImpl.h"
#include "kxImagePropertiesXmlParser.h"
#include "kxLogger.h"

namespace
{
// Installs the unit implementation on the first call only, through the initializer of a static
// local; later calls just return the instance. The object is kept for the rest of the run, since
// the installed pointer stays in use by later tests.
kxApplicationUnit& Units()
{
  static kxApplicationUnitImpl* const impl = [] {
    auto* created = new kxApplicationUnitImpl();
    kxApplicationUnit::SetImpl(created);
    return created;
  }();
  (void)impl;
  return kxApplicationUnit::GetInstance();
}

kxString Image(const kxString& children)
{
  return "<MetaData><Image>" + children + "</Image></MetaData>";
}

kxSectionContainer ParseProperties(const kxString& text)
{
  // The units are installed before the parser runs, so that its formatted values and the
  // expectations come from the same implementation.
  Units();
  kxImagePropertiesXmlParser parser;
  // This has to be an EXPECT: the ASSERT macros return without a value and don't compile in a
  // function that returns one.
  EXPECT_TRUE(parser.ParseXml(text)) << text;
  return parser.GetParameters();
}
} // namespace

TEST(kxImagePropertiesXmlParser, SortsSizesByTheDimensionSequence)
{
  const kxSectionContainer p = ParseProperties(
    Image("<ImplReaderDescription>OME-TIFF</ImplReaderDescription>"
          "<BaseNumberOfDataSets>2</BaseNumberOfDataSets><BaseActiveDataSetIndex>1"
          "</BaseActiveDataSetIndex><BaseForcedVoxelSize/><ImplSeriesConfigurable>1"
          "</ImplSeriesConfigurable><ImplDimensionSequence>0 1 3 2 4</ImplDimensionSequence>"
          "<ImplDataType>UInt16</ImplDataType><ImplDataSizeV>512 512 2 30 1</ImplDataSizeV>"
          "<ImplExtendMin>0 0 0</ImplExtendMin><ImplExtendMax>51.2 25.6 15</ImplExtendMax>"));
  // The sequence 0 1 3 2 4 says that the third size, 2, belongs to dimension 3 (channels) and the
  // fourth, 30, to dimension 2 (Z).
  EXPECT_EQ(p.GetParameter("Info", "Size"), "512 x 512 x 30");
  EXPECT_EQ(p.GetParameter("Info", "Channels"), "2");
  EXPECT_EQ(p.GetParameter("Info", "TimePoints"), "1");
  EXPECT_FALSE(p.HasParameter("Info", "MB per timepoint"));
  // 512 * 512 * 30 voxels * 2 channels * 2 bytes are 31,457,280 bytes, exactly 30 * 1,048,576.
  // With a single time point the separate figure per time point is left out.
  EXPECT_EQ(p.GetParameter("Info", "MB Total"), "30 MB");
  EXPECT_EQ(p.GetParameter("Info", "FileFormat"), "OME-TIFF");
  // Each extent is divided by the size of its own dimension: 51.2 / 512 = 0.1, 25.6 / 512 = 0.05
  // and 15 / 30 = 0.5. Without the sorting, Z would be divided by 2.
  EXPECT_EQ(p.GetParameter("Info", "VoxelSize"),
            Units().FormatValue(0.1f, 2) + " x " + Units().FormatValue(0.05f, 2) + " x " +
              Units().FormatValue(0.5f, 2) + " [" + Units().GetUnitText(2, true) + "]");
  // Unlike Info, this section keeps the sizes in the order of the input, so they are meaningful
  // only together with the sequence.
  EXPECT_EQ(p.GetParameter("ConfigurationsInfo", "DataSizeV"), "512 512 2 30 1");
  EXPECT_EQ(p.GetParameter("ConfigurationsInfo", "DimensionSequence"), "0 1 3 2 4");
  EXPECT_EQ(p.GetParameter("ConfigurationsInfo", "ExtendMaxX"), "51.200");
  // An empty element gives this text; an element that is absent altogether gives an empty value,
  // as the next test shows.
  EXPECT_EQ(p.GetParameter("ConfigurationsInfo", "ForcedVoxelSize"), "(unspecified)");
  EXPECT_EQ(p.GetParameter("ConfigurationsInfo", "NumberOfImages"), "2");
  EXPECT_EQ(p.GetParameter("ConfigurationsInfo", "ActiveDataSetIndex"), "1");
  EXPECT_EQ(p.GetParameter("ConfigurationsInfo", "SeriesConfigurable"), "true");
  EXPECT_EQ(p.GetParameter("ConfigurationsInfo", "SceneConfigurable"), "false");
}

TEST(kxImagePropertiesXmlParser, WritesMemoryInWholeOrFractionalMegabytes)
{
  kxSectionContainer p = ParseProperties(Image("<ImplDataType>UInt8</ImplDataType>"
                                               "<ImplDataSizeV>100 100 1 1 1</ImplDataSizeV>"));
  // 10,000 bytes are about 0.0095 MB. Below one megabyte the value keeps decimals, since a whole
  // number would read as 0.
  EXPECT_EQ(p.GetParameter("Info", "MB Total"),
            Units().FormatValue(10000.0f / 1048576.0f, 0, -2) + " MB");
  EXPECT_EQ(p.GetParameter("Info", "VoxelSize"), "? x ? x ? [" + Units().GetUnitText(2, true) + "]");

  // 600,000 bytes per time point, 10 time points.
  p = ParseProperties(Image("<ImplDataType>UInt8</ImplDataType>"
                            "<ImplDataSizeV>600 1000 1 1 10</ImplDataSizeV>"));
  EXPECT_EQ(p.GetParameter("Info", "MB per timepoint"),
            Units().FormatValue(600000.0f / 1048576.0f, 0, -2) + " [MB]");
  // 6,000,000 bytes are about 5.72 MB and show as 5: whole megabytes are cut, not rounded.
  EXPECT_EQ(p.GetParameter("Info", "MB Total"), "5 MB");
  EXPECT_EQ(p.GetParameter("ConfigurationsInfo", "ForcedVoxelSize"), "");
}

TEST(kxImagePropertiesXmlParser, ReadsParameterSectionsAndTheirUnit)
{
  // The parameter text is made of section lines and "key = value" lines. Sections lose their "kx"
  // prefix and keys their "m", so mName under [kxImage] becomes Name in Image.
  const kxSectionContainer p = ParseProperties(
    Image("<ImplParameters>mOrphan = dropped\n[kxImage]\nmName = Cells\nmUnit = nm\n"
          "[kxChannel 1]\nmName = GFP\n = no key\n</ImplParameters>"
          "<ImplDataSizeV>10 10 10 2 1</ImplDataSizeV><ImplExtendMax>1000 1000 1000</ImplExtendMax>"));
  EXPECT_EQ(p.GetParameter("Image", "Name"), "Cells");
  EXPECT_EQ(p.GetParameter("Image", "Unit"), "nm");
  EXPECT_EQ(p.GetParameter("Info", "Name"), "Cells");
  // Channel sections count from 0 and the Info keys from 1, so [kxChannel 1] appears as "Channel
  // 2". The first channel has no section here and therefore no key.
  EXPECT_EQ(p.GetParameter("Info", "Channel 2"), "GFP");
  EXPECT_FALSE(p.HasParameter("Info", "Channel 1"));
  EXPECT_EQ(p.GetSection("Channel 1").ToString().find("no key"), kxString::npos);
  // Nothing before the first section line lands anywhere.
  for (auto it = p.Begin(); it != p.End(); ++it)
    EXPECT_FALSE(it->second->HasParameter("Orphan")) << it->first;
  // The extent 1000 over 10 voxels is 100 in the unit nm named by the parameters, and must be
  // converted to the application's length unit before it is shown. Only the leading X value is
  // compared.
  const float shown =
    Units().Convert("nm", Units().GetLengthUnitName(), Units().GetTimeUnitName(), 100.0f, 2);
  EXPECT_EQ(p.GetParameter("Info", "VoxelSize").substr(0, Units().FormatValue(shown, 2).size()),
            Units().FormatValue(shown, 2));
}

TEST(kxImagePropertiesXmlParser, KeepsSceneAndObjectsAndLogsBrokenText)
{
  const kxSectionContainer p =
    ParseProperties("<MetaData><Scene><ReaderDescription>Scene format</ReaderDescription></Scene>"
                    "<Objects><Spot id=\"1\"/></Objects></MetaData>");
  // ConfigurationsInfo comes from the Image element, so a document with just a Scene has none; the
  // format name is still taken from the Scene.
  EXPECT_FALSE(p.HasSection("ConfigurationsInfo"));
  EXPECT_EQ(p.GetParameter("Info", "FileFormat"), "Scene format");
  EXPECT_NE(p.GetParameter("ObjectsInfo", "Objects").find("<Spot id=\"1\""), kxString::npos);

  kxLogger::StartCapture(kxLogger::LevelError);
  kxImagePropertiesXmlParser parser;
  EXPECT_FALSE(parser.ParseXml("<MetaData><Image>"));
  const kxStringList& lines = kxLogger::GetCapturedLines(kxLogger::LevelError);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("kxImagePropertiesXmlParser::ParseXml: "), kxString::npos);
  kxLogger::StopCapture();
}

TEST(kxImagePropertiesXmlParser, ReadsTheFormatList)
{
  kxImagePropertiesXmlParser parser;
  // The map starts with an old entry to show that a successful parse replaces the content instead
  // of adding to it.
  std::map<kxString, kxString> descriptions{{"old", "x"}};
  std::map<kxString, std::vector<kxString>> extensions;
  ASSERT_TRUE(parser.ParseXml(
    "<?xml version=\"1.0\"?><FileFormats><FileFormat Format=\"Tiff\" Description=\"TIFF "
    "(series)\"><Extensions><Extension value=\"tif\"/><Other value=\"tiff\"/></Extensions>"
    "</FileFormat><FileFormat Description=\"No id\"/><FileFormat Format=\"Tiff\" "
    "Description=\"Again\"/></FileFormats>",
    descriptions, extensions));
  // A format without an id is filed under the empty key, and the second Tiff overwrites the first.
  // Its missing extension list counts too: "tif" from the first one does not survive.
  EXPECT_EQ(descriptions, (std::map<kxString, kxString>{{"", "No id"}, {"Tiff", "Again"}}));
  EXPECT_TRUE(extensions["Tiff"].empty());

  // Any well-formed document succeeds here, a foreign root simply giving no formats, while the
  // empty text fails and leaves the maps as they were.
  ASSERT_TRUE(parser.ParseXml("<Other/>", descriptions, extensions));
  EXPECT_TRUE(descriptions.empty());
  descriptions = {{"kept", "x"}};
  EXPECT_FALSE(parser.ParseXml("", descriptions, extensions));
  EXPECT_EQ(descriptions.size(), 1u);
}
