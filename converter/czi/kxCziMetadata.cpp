/*
 * Gathers a handful of values from the metadata XML in one pass. Parse hands a cParser to
 * kxXmlReader, whose callbacks track the path of the open elements: Start extends it and takes
 * attributes, Text collects characters, and End picks the destination by the full path, converts
 * the text and shortens the path again. Attributes are thus taken when an element opens and its
 * text when it closes. Numbers that are missing or unusable end as 0.
 */
#include "kxCziMetadata.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "kxXmlReader.h"

namespace
{
// Longest element text kept: every value read is a number or a name.
constexpr size_t kMaxTextBytes = 4096;

const char* const kScalingPath = "ImageDocument/Metadata/Scaling/Items/Distance";
const char* const kChannelPath = "ImageDocument/Metadata/Information/Image/Dimensions/Channels/Channel";
const char* const kDisplayChannelPath = "ImageDocument/Metadata/DisplaySetting/Channels/Channel";
const char* const kScenePath = "ImageDocument/Metadata/Information/Image/Dimensions/S/Scenes/Scene";
const char* const kSizeXPath = "ImageDocument/Metadata/Information/Image/SizeX";
const char* const kSizeYPath = "ImageDocument/Metadata/Information/Image/SizeY";
const char* const kSizePrefix = "ImageDocument/Metadata/Information/Image/Size";
const char* const kIncrementPath =
  "ImageDocument/Metadata/Information/Image/Dimensions/T/Positions/Interval/Increment";
const char* const kTimeSpanPath = "ImageDocument/Metadata/Experiment/ExperimentBlocks/AcquisitionBlock/"
                                  "SubDimensionSetups/TimeSeriesSetup/Interval/TimeSpan/Value";

// The directory's axis whose size `path` gives (SizeZ and the like), null
// for any other path.
const char* GetSizedAxis(const std::string& path)
{
  const size_t length = std::strlen(kSizePrefix);
  // The length test admits one letter after the prefix, so ".../SizeZ" passes while
  // ".../SizeZ/Foo" does not.
  if (path.size() != length + 1 || path.compare(0, length, kSizePrefix) != 0)
    return nullptr;
  // Points into kAxisNames itself, so that the caller gets the axis index by subtracting the
  // array's start.
  return std::strchr(kxCziDirectory::kAxisNames, path.back());
}

// Trailing characters are ignored ("12 px" gives 12); text without a leading number, infinity and
// NaN give 0.
double ToNumber(const std::string& text)
{
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  return end != text.c_str() && std::isfinite(value) ? value : 0;
}

struct cParser : kxXmlReader::cHandler
{
  kxCziMetadata mMetadata;
  // The open elements' path joined with '/'; the length of each level.
  std::string mPath;
  // The path's length before each open element was added, so that End can cut back to it.
  std::vector<size_t> mLengths;
  std::string mText;
  // Set when a Distance opens, as its Value child closes before the Distance does.
  std::string mDistanceId;

  void Start(const char* name, const char** attributes) override;
  void End(const char* name) override;
  void Text(const char* text, size_t length) override;
};

void cParser::Start(const char* name, const char** attributes)
{
  // Taken before the separator is added: opening B under "A" stores 1 and makes "A/B", and End's
  // resize to 1 removes "/B" whole.
  mLengths.push_back(mPath.size());
  if (!mPath.empty())
    mPath += '/';
  mPath += name;
  mText.clear();
  const char* nameAttribute = kxXmlReader::FindAttribute(attributes, "Name");
  if (mPath == kChannelPath || mPath == kDisplayChannelPath)
  {
    auto& channels = mPath == kChannelPath ? mMetadata.mChannels : mMetadata.mDisplayChannels;
    // Pushed even without a name, so that positions keep matching the C index and a Color child
    // finds its channel at the back.
    channels.push_back({nameAttribute ? nameAttribute : "", ""});
  }
  else if (mPath == kScalingPath)
  {
    const char* id = kxXmlReader::FindAttribute(attributes, "Id");
    mDistanceId = id ? id : "";
  }
  else if (mPath == kScenePath)
  {
    const char* index = kxXmlReader::FindAttribute(attributes, "Index");
    if (index && nameAttribute && *nameAttribute)
      mMetadata.mSceneNames[std::strtoll(index, nullptr, 10)] = nameAttribute;
  }
}

void cParser::End(const char*)
{
  kxCziMetadata& metadata = mMetadata;
  const std::string& path = mPath;
  if (path.size() > 6 && path.compare(path.size() - 6, 6, "/Color") == 0)
  {
    const std::string owner = path.substr(0, path.size() - 6);
    auto& channels = owner == kChannelPath ? metadata.mChannels : metadata.mDisplayChannels;
    // The reference above falls back to the display channels for any other owner, so the owner
    // must be tested again before writing.
    if ((owner == kChannelPath || owner == kDisplayChannelPath) && !channels.empty())
      channels.back().mColor = kxCziMetadata::ToColor(mText);
  }
  else if (path == std::string(kScalingPath) + "/Value")
  {
    // Metres; an unscaled axis stays 0.
    double micrometres = ToNumber(mText) * 1e6;
    if (micrometres > 0)
    {
      if (mDistanceId == "X")
        metadata.mVoxelSizeX = micrometres;
      else if (mDistanceId == "Y")
        metadata.mVoxelSizeY = micrometres;
      else if (mDistanceId == "Z")
        metadata.mVoxelSizeZ = micrometres;
    }
  }
  else if (path == kSizeXPath || path == kSizeYPath)
  {
    const double size = ToNumber(mText);
    (path == kSizeXPath ? metadata.mSizeX : metadata.mSizeY) =
      size >= 1 && size < 0x1p63 ? static_cast<uint64_t>(size) : 0;
  }
  else if (const char* axis = GetSizedAxis(path))
  {
    const double size = ToNumber(mText);
    // The upper bound keeps the cast to an integer defined; a fraction is cut off, so 2.7 gives 2
    // and 0.5 gives 0.
    metadata.mAxisSizes[static_cast<size_t>(axis - kxCziDirectory::kAxisNames)] =
      size >= 1 && size < 0x1p63 ? static_cast<uint64_t>(size) : 0;
  }
  else if (path == kIncrementPath)
    metadata.mTimeIncrement = std::max(0.0, ToNumber(mText));
  else if (path == kTimeSpanPath)
    metadata.mTimeSpan = std::max(0.0, ToNumber(mText));
  // Only after the comparisons above, which need the closing element still in the path.
  mPath.resize(mLengths.back());
  mLengths.pop_back();
  mText.clear();
}

void cParser::Text(const char* text, size_t length)
{
  // Text may come in several pieces; one that would pass the limit is dropped whole.
  if (mText.size() + length <= kMaxTextBytes)
    mText.append(text, length);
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
  // The last six digits drop the alpha pair where there is one: "#ff12ab34" gives "#12AB34".
  return "#" + text.substr(text.size() - 6);
}

kxCziMetadata kxCziMetadata::Parse(const std::string& xml)
{
  cParser parser;
  kxXmlReader::Parse("the metadata XML", xml.data(), xml.size(), parser);
  return parser.mMetadata;
}
