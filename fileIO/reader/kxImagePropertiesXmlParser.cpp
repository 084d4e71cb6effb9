/*
 * Turns the XML text of an image-properties document into named parameter sections, and through
 * the second ParseXml a format list into two maps. The text embedded in the Image element is
 * unpacked into sections first, because the display values derived afterwards read the unit, the
 * names and the channel names back from those sections. The Scene element comes after it and
 * replaces the file format that the Image element gave. All results of the first ParseXml gather
 * in mParameters, which is emptied at the start of each such call and handed out by GetParameters.
 * A kxException is logged and becomes false; other exceptions pass through to the caller.
 */
#include "kxImagePropertiesXmlParser.h"

#include <boost/property_tree/ptree.hpp>

#include "kxApplicationUnit.h"
#include "kxArgumentException.h"
#include "kxDataType.h"
#include "kxException.h"
#include "kxLogger.h"
#include "kxStringConvert.h"
#include "kxStringTools.h"
#include "kxValueText.h"
#include "kxXmlTree.h"

namespace
{
constexpr uint64_t kMegabyte = 1048576;
constexpr int32_t kLengthKind = 2;

// Tries the type codes from 0 up to UInt64 and compares each type's text with the name, so a type
// with a code above UInt64 is not found. Types whose text is empty are passed over; otherwise an
// empty name could match one of them instead of giving NoType.
kxDataType DataTypeFromName(const kxString& name)
{
  for (uint32_t code = 0; code <= static_cast<uint32_t>(kxDataType::UInt64); ++code)
  {
    const auto type = static_cast<kxDataType>(code);
    if (!kxToString(type).empty() && kxToString(type) == name)
      return type;
  }
  return kxDataType::NoType;
}

// The element's text; "(unspecified)" for an empty element, "" for none.
kxString ChildText(const kxXmlTree& parent, const kxString& name)
{
  const kxXmlTree::cPointer child = parent.GetChild(name);
  if (!child)
    return "";
  const kxString& text = child->GetNode().data();
  return text.empty() ? "(unspecified)" : text;
}

// Sizes up to and including one megabyte are shown as a fraction, so 524288 bytes go to the
// formatter as 0.5. Larger sizes are cut to whole megabytes by the integer division: 1572864 bytes
// read "1 MB". The suffix passed in applies to the fractional form alone.
kxString Megabytes(uint64_t bytes, const char* smallSuffix)
{
  if (bytes <= kMegabyte)
    return kxApplicationUnit::GetInstance().FormatValue(
             static_cast<float>(bytes) / static_cast<float>(kMegabyte), 0, -2) +
           smallSuffix;
  return std::to_string(bytes / kMegabyte) + " MB";
}

void LogFailure(const kxException& error)
{
  kxLogger::LogError("kxImagePropertiesXmlParser::ParseXml: " + error.GetDescription());
}

// An empty text parses without error but holds no document.
void RequireDocument(const kxXmlTree& document)
{
  if (document.GetName().empty())
    throw kxArgumentException("kxImagePropertiesXmlParser::ParseXml: no document element");
}
} // namespace

kxImagePropertiesXmlParser::kxImagePropertiesXmlParser() = default;

kxImagePropertiesXmlParser::~kxImagePropertiesXmlParser() = default;

kxSectionContainer kxImagePropertiesXmlParser::GetParameters() const
{
  return mParameters;
}

bool kxImagePropertiesXmlParser::ParseXml(const kxString& text)
{
  mParameters.Clear();
  try
  {
    const kxXmlTree document(text, false, true);
    RequireDocument(document);
    if (const kxXmlTree::cPointer image = document.GetChild("Image"))
      ParseImage(*image);
    // Has to follow ParseImage, since both write "FileFormat" of the "Info" section and the
    // scene's description is the one to remain.
    if (const kxXmlTree::cPointer scene = document.GetChild("Scene"))
      ParseScene(*scene);
    if (const kxXmlTree::cPointer objects = document.GetChild("Objects"))
      ParseObjects(*objects);
    return true;
  }
  catch (const kxException& error)
  {
    LogFailure(error);
    return false;
  }
}

bool kxImagePropertiesXmlParser::ParseXml(const kxString& text,
                                          std::map<kxString, kxString>& descriptions,
                                          std::map<kxString, std::vector<kxString>>& extensions)
{
  try
  {
    const kxXmlTree document(text, false, true);
    RequireDocument(document);
    // The maps are emptied only once the text has parsed and has a root element, so text that
    // cannot be parsed leaves the caller's entries in place.
    descriptions.clear();
    extensions.clear();
    if (document.GetName() != "FileFormats")
      return true;
    for (const kxXmlTree::cPointer& format : document.GetChildren("FileFormat"))
    {
      const kxString id = format->GetAttribute("Format");
      // A format id that occurs twice keeps the description and the extensions of its last
      // occurrence.
      descriptions[id] = format->GetAttribute("Description");
      std::vector<kxString> values;
      // The property tree stores attributes and comments as children with names such as
      // "<xmlattr>", and the test for '<' keeps these out of the list. Real child elements count
      // whatever their tag is. A format without an Extensions element still gets an entry, with an
      // empty list.
      if (const kxXmlTree::cPointer list = format->GetChild("Extensions"))
        for (const kxXmlTree::cPointer& extension : list->GetAllChildren())
          if (!extension->GetName().empty() && extension->GetName()[0] != '<')
            values.push_back(extension->GetAttribute("value"));
      extensions[id] = values;
    }
    return true;
  }
  catch (const kxException& error)
  {
    LogFailure(error);
    return false;
  }
}

void kxImagePropertiesXmlParser::ParseImage(const kxXmlTree& image)
{
  // Runs before everything else here because the "Image" and "Channel N" sections that it creates
  // are looked up further down.
  if (image.GetChild("ImplParameters"))
    ParseParameterText(image.GetChild("ImplParameters")->GetNode().data());

  const kxString readerDescription = ChildText(image, "ImplReaderDescription");
  // A missing element arrives as "" and an empty one as "(unspecified)"; both read as 0 here and
  // as false for the flags below, so the numbers and flags do not tell the two apart.
  const uint64_t numberOfDataSets = kxStringToUInt64(ChildText(image, "BaseNumberOfDataSets"));
  const uint64_t activeIndex = kxStringToUInt64(ChildText(image, "BaseActiveDataSetIndex"));
  const bool hasSettings = kxStringToBool(ChildText(image, "BaseHasSettings"));
  const kxString forcedVoxelSize = ChildText(image, "BaseForcedVoxelSize");
  const bool sceneConfigurable = kxStringToBool(ChildText(image, "ImplSceneConfigurable"));
  const bool seriesConfigurable = kxStringToBool(ChildText(image, "ImplSeriesConfigurable"));
  const kxString sequenceText = ChildText(image, "ImplDimensionSequence");
  const kxString dataType = ChildText(image, "ImplDataType");
  const kxStringList sizeTexts = kxSplit(ChildText(image, "ImplDataSizeV"), " ");

  // Maps a dimension code to its place in the size list. With the sequence "2 0 1 3 4" and the
  // sizes "50 512 256 1 1", code 0 stands at place 1, so size[0] is 512, size[1] is 256 and
  // size[2] is 50. Without exactly five codes the order 0 to 4 is assumed.
  size_t position[5] = {0, 1, 2, 3, 4};
  const kxStringList sequence = kxSplit(sequenceText, " ");
  if (sequence.size() == 5)
    for (size_t k = 0; k < 5; ++k)
    {
      const uint64_t code = kxStringToUInt64(sequence[k]);
      if (code < 5)
        position[code] = k;
    }
  uint64_t size[5] = {0, 0, 0, 0, 0};
  kxString dataSizeText;
  // Unless there are exactly five sizes, all of them stay 0 and the stored text stays empty; the
  // voxel size then shows as "?".
  if (sizeTexts.size() == 5)
  {
    for (size_t d = 0; d < 5; ++d)
      size[d] = kxStringToUInt64(sizeTexts[position[d]]);
    // Keeps the document's own order, not the code order of size[], because readers of the section
    // pair this text with "DimensionSequence" entry by entry.
    dataSizeText = kxJoin(sizeTexts, " ");
  }

  float corner[2][3] = {{0, 0, 0}, {0, 0, 0}};
  const char* const cornerNames[2] = {"ImplExtendMin", "ImplExtendMax"};
  for (int i = 0; i < 2; ++i)
  {
    const kxStringList values = kxSplit(ChildText(image, cornerNames[i]), " ");
    if (values.size() == 3)
      for (int axis = 0; axis < 3; ++axis)
        corner[i][axis] = kxStringToFloat(values[axis]);
  }
  // Extent divided by the number of voxels: 0 to 51.2 over 512 voxels gives 0.1. A size of 0 on
  // one spatial axis leaves all three at 0, which also avoids the division by zero.
  float voxel[3] = {0, 0, 0};
  if (size[0] != 0 && size[1] != 0 && size[2] != 0)
    for (int axis = 0; axis < 3; ++axis)
      voxel[axis] = (corner[1][axis] - corner[0][axis]) / static_cast<float>(size[axis]);

  kxParameterSection& info = mParameters.GetOrCreateSection("ConfigurationsInfo");
  info.SetParameter("DataSizeV", dataSizeText);
  info.SetParameter("DimensionSequence", sequenceText);
  const char* const axes[3] = {"X", "Y", "Z"};
  for (int axis = 0; axis < 3; ++axis)
    info.SetParameter(kxString("ExtendMax") + axes[axis], kxToString(corner[1][axis], 3));
  for (int axis = 0; axis < 3; ++axis)
    info.SetParameter(kxString("ExtendMin") + axes[axis], kxToString(corner[0][axis], 3));
  info.SetParameter("ForcedVoxelSize", forcedVoxelSize);
  info.SetParameter("HasSettings", hasSettings ? "true" : "false");
  info.SetParameter("NumberOfImages", std::to_string(numberOfDataSets));
  info.SetParameter("SeriesConfigurable", seriesConfigurable ? "true" : "false");
  info.SetParameter("SceneConfigurable", sceneConfigurable ? "true" : "false");
  info.SetParameter("ActiveDataSetIndex", std::to_string(activeIndex));

  kxParameterSection& text = mParameters.GetOrCreateSection("Info");
  text.SetParameter("FileFormat", readerDescription);
  text.SetParameter("DataType", dataType);
  text.SetParameter("Size", std::to_string(size[0]) + " x " + std::to_string(size[1]) + " x " +
                              std::to_string(size[2]));
  text.SetParameter("TimePoints", std::to_string(size[4]));
  text.SetParameter("Channels", std::to_string(size[3]));

  kxApplicationUnit& units = kxApplicationUnit::GetInstance();
  // The unit comes from the embedded parameter text; micrometres are assumed when it names none.
  const kxString unit = mParameters.HasParameter("Image", "Unit")
                          ? mParameters.GetParameter("Image", "Unit")
                          : kxString("um");
  kxStringList voxelTexts;
  for (float value : voxel)
  {
    // Converted from the image's unit to the user's length unit before formatting. A size of 0
    // stands for unknown and is shown as "?".
    const float shown =
      units.Convert(unit, units.GetLengthUnitName(), units.GetTimeUnitName(), value, kLengthKind);
    voxelTexts.push_back(shown == 0.0f ? kxString("?") : units.FormatValue(shown, kLengthKind));
  }
  text.SetParameter("VoxelSize",
                    kxJoin(voxelTexts, " x ") + " [" + units.GetUnitText(kLengthKind, true) + "]");

  const uint64_t voxelBytes = kxGetDataTypeSize(DataTypeFromName(dataType));
  // For 512 x 512 x 10 voxels, 2 channels and 2 bytes per voxel this is 10485760 bytes, shown as
  // "10 MB"; with 3 time points the total reads "30 MB".
  const uint64_t bytesPerTimePoint = size[0] * size[1] * size[2] * size[3] * voxelBytes;
  text.SetParameter("MB Total", Megabytes(bytesPerTimePoint * size[4], " MB"));
  // With a single time point this figure would only repeat the total.
  if (size[4] > 1)
    text.SetParameter("MB per timepoint", Megabytes(bytesPerTimePoint, " [MB]"));
  for (const char* key : {"Name", "Description"})
    if (mParameters.HasParameter("Image", key))
      text.SetParameter(key, mParameters.GetParameter("Image", key));
  // Channel sections count from 0 and the displayed keys from 1, so the name in "Channel 0"
  // appears as "Channel 1". Channels without a name get no entry.
  for (uint64_t k = 0; k < size[3]; ++k)
  {
    const kxString section = "Channel " + std::to_string(k);
    if (mParameters.HasParameter(section, "Name"))
      text.SetParameter("Channel " + std::to_string(k + 1), mParameters.GetParameter(section, "Name"));
  }
}

void kxImagePropertiesXmlParser::ParseScene(const kxXmlTree& scene)
{
  // Takes the element's text as it is, so an empty description is stored empty and not as
  // "(unspecified)".
  if (const kxXmlTree::cPointer description = scene.GetChild("ReaderDescription"))
    mParameters.GetOrCreateSection("Info").SetParameter("FileFormat", description->GetNode().data());
}

void kxImagePropertiesXmlParser::ParseObjects(const kxXmlTree& objects)
{
  mParameters.GetOrCreateSection("ObjectsInfo").SetParameter("Objects", objects.ToXml());
}

// Reads line by line and remembers the section opened last; the number of pieces from
// SplitKeyValue tells the kinds of line apart. One non-empty piece opens a section, with or
// without brackets, and two pieces set a key in it. Blank lines and lines with an empty key are
// skipped without closing the section. Existing sections are added to, not cleared.
void kxImagePropertiesXmlParser::ParseParameterText(const kxString& text)
{
  kxParameterSection* current = nullptr;
  for (const kxString& line : kxSplit(text, "\n"))
  {
    const std::vector<kxString> pieces = SplitKeyValue(line);
    if (pieces.size() == 1 && !pieces[0].empty())
      current = &mParameters.GetOrCreateSection(CleanParameterName(pieces[0]));
    else if (pieces.size() == 2 && current)
      current->SetParameter(CleanParameterName(pieces[0]), pieces[1]);
  }
}

// The brackets have to go first, because the prefixes are recognised only at the very start. Just
// one prefix is removed: "kxmName" becomes "mName".
kxString kxImagePropertiesXmlParser::CleanParameterName(const kxString& name)
{
  kxString cleaned = kxTrim(name, " ");
  if (kxStartsWith(cleaned, "["))
    cleaned.erase(0, 1);
  if (kxEndsWith(cleaned, "]"))
    cleaned.pop_back();
  if (kxStartsWith(cleaned, "kx"))
    cleaned.erase(0, 2);
  else if (kxStartsWith(cleaned, "m"))
    cleaned.erase(0, 1);
  return cleaned;
}

// Splitting at the first "=" keeps later ones in the value: "a = b=c" gives "a" and "b=c". A line
// without "=" is returned untrimmed; CleanParameterName trims it later.
std::vector<kxString> kxImagePropertiesXmlParser::SplitKeyValue(const kxString& line)
{
  const size_t equals = line.find('=');
  if (equals == kxString::npos)
    return {line};
  const kxString key = kxTrim(line.substr(0, equals), " ");
  if (key.empty())
    return {};
  return {key, kxTrim(line.substr(equals + 1), " ")};
}
