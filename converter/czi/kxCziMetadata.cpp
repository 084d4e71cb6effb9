#include "kxCziMetadata.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <expat.h>

namespace
{
// Longest element text kept: every value read is a number or a name.
constexpr size_t kMaxTextBytes = 4096;

const char* const kScalingPath = "ImageDocument/Metadata/Scaling/Items/Distance";
const char* const kChannelPath = "ImageDocument/Metadata/Information/Image/Dimensions/Channels/Channel";
const char* const kDisplayChannelPath = "ImageDocument/Metadata/DisplaySetting/Channels/Channel";
const char* const kScenePath = "ImageDocument/Metadata/Information/Image/Dimensions/S/Scenes/Scene";
const char* const kIncrementPath =
  "ImageDocument/Metadata/Information/Image/Dimensions/T/Positions/Interval/Increment";
const char* const kTimeSpanPath = "ImageDocument/Metadata/Experiment/ExperimentBlocks/AcquisitionBlock/"
                                  "SubDimensionSetups/TimeSeriesSetup/Interval/TimeSpan/Value";

struct cParser
{
  kxCziMetadata mMetadata;
  XML_Parser mExpat = nullptr;
  // The open elements' path joined with '/'; the length of each level.
  std::string mPath;
  std::vector<size_t> mLengths;
  std::string mText;
  std::string mDistanceId;
  bool mTooDeep = false;
};

double ToNumber(const std::string& text)
{
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  return end != text.c_str() && std::isfinite(value) ? value : 0;
}

const char* FindAttribute(const XML_Char** attributes, const char* name)
{
  for (int i = 0; attributes[i]; i += 2)
    if (std::strcmp(attributes[i], name) == 0)
      return attributes[i + 1];
  return nullptr;
}

void Start(void* data, const XML_Char* name, const XML_Char** attributes)
{
  auto& parser = *static_cast<cParser*>(data);
  if (parser.mLengths.size() >= kxCziMetadata::kMaxDepth)
  {
    parser.mTooDeep = true;
    XML_StopParser(parser.mExpat, XML_FALSE);
    return;
  }
  parser.mLengths.push_back(parser.mPath.size());
  if (!parser.mPath.empty())
    parser.mPath += '/';
  parser.mPath += name;
  parser.mText.clear();
  const char* nameAttribute = FindAttribute(attributes, "Name");
  if (parser.mPath == kChannelPath || parser.mPath == kDisplayChannelPath)
  {
    auto& channels =
      parser.mPath == kChannelPath ? parser.mMetadata.mChannels : parser.mMetadata.mDisplayChannels;
    channels.push_back({nameAttribute ? nameAttribute : "", ""});
  }
  else if (parser.mPath == kScalingPath)
  {
    const char* id = FindAttribute(attributes, "Id");
    parser.mDistanceId = id ? id : "";
  }
  else if (parser.mPath == kScenePath)
  {
    const char* index = FindAttribute(attributes, "Index");
    if (index && nameAttribute && *nameAttribute)
      parser.mMetadata.mSceneNames[std::strtoll(index, nullptr, 10)] = nameAttribute;
  }
}

void End(void* data, const XML_Char*)
{
  auto& parser = *static_cast<cParser*>(data);
  kxCziMetadata& metadata = parser.mMetadata;
  const std::string& path = parser.mPath;
  if (path.size() > 6 && path.compare(path.size() - 6, 6, "/Color") == 0)
  {
    const std::string owner = path.substr(0, path.size() - 6);
    auto& channels = owner == kChannelPath ? metadata.mChannels : metadata.mDisplayChannels;
    if ((owner == kChannelPath || owner == kDisplayChannelPath) && !channels.empty())
      channels.back().mColor = kxCziMetadata::ToColor(parser.mText);
  }
  else if (path == std::string(kScalingPath) + "/Value")
  {
    // Metres; an unscaled axis stays 0.
    double micrometres = ToNumber(parser.mText) * 1e6;
    if (micrometres > 0)
    {
      if (parser.mDistanceId == "X")
        metadata.mVoxelSizeX = micrometres;
      else if (parser.mDistanceId == "Y")
        metadata.mVoxelSizeY = micrometres;
      else if (parser.mDistanceId == "Z")
        metadata.mVoxelSizeZ = micrometres;
    }
  }
  else if (path == kIncrementPath)
    metadata.mTimeIncrement = std::max(0.0, ToNumber(parser.mText));
  else if (path == kTimeSpanPath)
    metadata.mTimeSpan = std::max(0.0, ToNumber(parser.mText));
  parser.mPath.resize(parser.mLengths.back());
  parser.mLengths.pop_back();
  parser.mText.clear();
}

void Text(void* data, const XML_Char* text, int length)
{
  auto& parser = *static_cast<cParser*>(data);
  if (parser.mText.size() + static_cast<size_t>(length) <= kMaxTextBytes)
    parser.mText.append(text, static_cast<size_t>(length));
}
} // namespace

std::string kxCziMetadata::ToColor(const std::string& argb)
{
  std::string text = argb;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.pop_back();
  size_t first = text.find_first_not_of(" \t\r\n");
  text = first == std::string::npos ? "" : text.substr(first);
  if (text.empty() || text[0] != '#' || (text.size() != 9 && text.size() != 7))
    return "";
  for (size_t i = 1; i < text.size(); ++i)
  {
    if (!std::isxdigit(static_cast<unsigned char>(text[i])))
      return "";
    text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
  }
  return "#" + text.substr(text.size() - 6);
}

kxCziMetadata kxCziMetadata::Parse(const std::string& xml)
{
  if (xml.size() > kMaxBytes)
    throw std::runtime_error("the metadata XML is larger than " + std::to_string(kMaxBytes >> 20) +
                             " MiB");
  cParser parser;
  parser.mExpat = XML_ParserCreate("UTF-8");
  if (!parser.mExpat)
    throw std::runtime_error("no memory for the metadata XML parser");
  XML_SetUserData(parser.mExpat, &parser);
  XML_SetElementHandler(parser.mExpat, Start, End);
  XML_SetCharacterDataHandler(parser.mExpat, Text);
  const bool parsed =
    XML_Parse(parser.mExpat, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  std::string reason = parsed ? "" : XML_ErrorString(XML_GetErrorCode(parser.mExpat));
  const uint64_t line = XML_GetCurrentLineNumber(parser.mExpat);
  XML_ParserFree(parser.mExpat);
  if (parser.mTooDeep)
    throw std::runtime_error("the metadata XML nests deeper than " + std::to_string(kMaxDepth) +
                             " elements");
  if (!parsed)
    throw std::runtime_error("the metadata XML is not well formed (" + reason + " on line " +
                             std::to_string(line) + ")");
  return parser.mMetadata;
}
