#include "kxOmeXml.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "kxLengthUnit.h"
#include "kxMetadataNumbers.h"
#include "kxXmlReader.h"

namespace
{
// As many channels as the TIFF inspector takes of an image.
constexpr uint64_t kMaxChannels = 1u << 16;

// Element names without their namespace prefix.
std::string LocalName(const char* name)
{
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

std::map<std::string, std::string> ToMap(const char** attributes)
{
  std::map<std::string, std::string> result;
  for (int i = 0; attributes[i]; i += 2)
    result[LocalName(attributes[i])] = attributes[i + 1];
  return result;
}

// Physical size in µm, 0 when unknown.
double PhysicalSize(const std::map<std::string, std::string>& attributes, const std::string& name)
{
  auto found = attributes.find(name);
  if (found == attributes.end())
    return 0;
  auto unit = attributes.find(name + "Unit");
  double factor = unit == attributes.end() ? 1 : kxGetMicrometreFactor(unit->second);
  return kxCheckVoxelSize(kxParseMeasure(found->second) * factor);
}

double TimeIncrement(const std::map<std::string, std::string>& attributes)
{
  auto found = attributes.find("TimeIncrement");
  if (found == attributes.end())
    return 0;
  static const std::map<std::string, double> factors = {
    {"s", 1}, {"ms", 1e-3}, {"\xC2\xB5s", 1e-6}, {"us", 1e-6}, {"ns", 1e-9}, {"min", 60}, {"h", 3600}};
  auto unit = attributes.find("TimeIncrementUnit");
  double factor = 1;
  if (unit != attributes.end())
  {
    auto known = factors.find(unit->second);
    factor = known == factors.end() ? 0 : known->second;
  }
  double value = kxParseMeasure(found->second) * factor;
  return std::isfinite(value) && value > 0 ? value : 0;
}

// OME colours are signed 32-bit RGBA.
std::string ToColor(const std::string& text)
{
  if (text.empty())
    return "";
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || value < INT32_MIN || value > INT32_MAX)
    return "";
  uint32_t rgba = static_cast<uint32_t>(static_cast<int32_t>(value));
  char color[8];
  std::snprintf(color, sizeof(color), "#%02X%02X%02X", (rgba >> 24) & 0xFF, (rgba >> 16) & 0xFF,
                (rgba >> 8) & 0xFF);
  return color;
}

// The reader's state follows the element stack: an element is taken only
// inside the element it belongs to, and text only as the content of the
// innermost open element. An OME document nested anywhere else (inside a
// UUID, say) is content of no interest.
struct cParser : kxXmlReader::cHandler
{
  enum class cRole
  {
    Other,
    Root,
    Image,
    Pixels,
    TiffData,
    Uuid
  };

  // Read with operator[]: an absent attribute reads as "".
  using cAttributes = std::map<std::string, std::string>;

  explicit cParser(const kxOmeXml::cPageCount& pagesOf) : mPagesOf(pagesOf) {}

  kxOmeXml mResult;
  std::vector<cRole> mStack;
  const kxOmeXml::cPageCount& mPagesOf;
  // The pages of the document's file and of the other files named so far.
  uint64_t mPages = 0;
  uint64_t mOwnPages = 0;
  // The pages of each file named so far, by its spelling.
  std::map<std::string, uint64_t> mNamedFiles;
  // The planes claimed by the images that have ended.
  uint64_t mClaimed = 0;

  // The planes the open image claims: one at least, and one for each of
  // its channels and TiffData. Its sizes' planes are not claimed: a plane
  // that no page holds fails where it is read, as in a file that lost
  // pages.
  uint64_t GetOpenClaim() const
  {
    const kxOmeXml::cImage& image = mResult.mImages.back();
    return std::max<uint64_t>({1, image.mChannels.size(), image.mTiffData.size()});
  }

  void CheckClaims(uint64_t claimed) const
  {
    if (claimed > mPages)
      throw kxXmlReader::cRefused("the OME-XML claims more planes than the " + std::to_string(mPages) +
                                  (mPages == 1 ? " page" : " pages") + " of its files");
  }

  // The pages of the file a TiffData's planes lie in: the one its UUID
  // names, unless that UUID is the document's own. A file named for the
  // first time adds its pages to the count.
  uint64_t GetFilePages(const kxOmeXml::cTiffData& data)
  {
    if (data.mFileName.empty() || (!data.mUuid.empty() && data.mUuid == mResult.mUuid))
      return mOwnPages;
    const auto named = mNamedFiles.find(data.mFileName);
    if (named != mNamedFiles.end())
      return named->second;
    const kxOmeXml::cFilePages file = mPagesOf(data.mFileName);
    if (!file.mNamedBefore)
      mPages += file.mPages;
    mNamedFiles.emplace(data.mFileName, file.mPages);
    return file.mPages;
  }

  cRole Role(const std::string& name, cRole parent) const
  {
    if (mStack.empty())
      return name == "OME" ? cRole::Root : cRole::Other;
    if (parent == cRole::Root && name == "Image")
      return cRole::Image;
    if (parent == cRole::Image && name == "Pixels")
      return cRole::Pixels;
    if (parent == cRole::Pixels && name == "TiffData")
      return cRole::TiffData;
    if (parent == cRole::TiffData && name == "UUID")
      return cRole::Uuid;
    return cRole::Other;
  }

  void Start(const char* rawName, const char** rawAttributes) override
  {
    const std::string name = LocalName(rawName);
    const cRole parent = mStack.empty() ? cRole::Other : mStack.back();
    const cRole role = Role(name, parent);
    const bool root = mStack.empty();
    mStack.push_back(role);
    cAttributes attributes = ToMap(rawAttributes);
    if (root)
    {
      StartRoot(role, attributes);
      return;
    }
    // Every role below the root has its image, and every UUID its TiffData.
    switch (role)
    {
    case cRole::Image:
      mResult.mImages.emplace_back();
      mResult.mImages.back().mName = attributes["Name"];
      break;
    case cRole::Pixels:
      StartPixels(attributes);
      break;
    case cRole::TiffData:
      StartTiffData(attributes);
      break;
    case cRole::Uuid:
      mResult.mImages.back().mTiffData.back().mFileName = attributes["FileName"];
      break;
    case cRole::Other:
      if (parent == cRole::Root && name == "BinaryOnly")
      {
        mResult.mBinaryOnly = true;
        mResult.mMetadataFile = attributes["MetadataFile"];
      }
      else if (parent == cRole::Pixels && name == "Channel")
        StartChannel(attributes);
      break;
    case cRole::Root:
      break;
    }
  }

  void StartRoot(cRole role, cAttributes& attributes)
  {
    mResult.mValid = role == cRole::Root;
    mResult.mUuid = attributes["UUID"];
    if (mResult.mValid)
    {
      mOwnPages = mPagesOf("").mPages;
      mPages = mOwnPages;
    }
  }

  void StartPixels(cAttributes& attributes)
  {
    kxOmeXml::cImage& image = mResult.mImages.back();
    image.mHasPixels = kxParseCount(attributes["SizeX"], image.mSizeX) &&
                       kxParseCount(attributes["SizeY"], image.mSizeY) &&
                       kxParseCount(attributes["SizeZ"], image.mSizeZ) &&
                       kxParseCount(attributes["SizeC"], image.mSizeC) &&
                       kxParseCount(attributes["SizeT"], image.mSizeT);
    image.mDimensionOrder = attributes["DimensionOrder"];
    image.mVoxelX = PhysicalSize(attributes, "PhysicalSizeX");
    image.mVoxelY = PhysicalSize(attributes, "PhysicalSizeY");
    image.mVoxelZ = PhysicalSize(attributes, "PhysicalSizeZ");
    image.mTimeIncrement = TimeIncrement(attributes);
  }

  void StartTiffData(cAttributes& attributes)
  {
    kxOmeXml::cTiffData data;
    data.mHasIfd = kxParseCount(attributes["IFD"], data.mIfd);
    kxParseCount(attributes["FirstZ"], data.mFirstZ);
    kxParseCount(attributes["FirstC"], data.mFirstC);
    kxParseCount(attributes["FirstT"], data.mFirstT);
    data.mHasPlaneCount = kxParseCount(attributes["PlaneCount"], data.mPlaneCount);
    mResult.mImages.back().mTiffData.push_back(data);
  }

  void StartChannel(cAttributes& attributes)
  {
    // An image whose sizes are not read is left out whole.
    kxOmeXml::cImage& image = mResult.mImages.back();
    if (!image.mHasPixels)
      return;
    // Each channel holds one sample at least, and an image that the
    // converter reads has no more channels than kMaxChannels.
    const uint64_t channels = std::min(image.mSizeC, kMaxChannels);
    if (image.mChannels.size() >= channels)
      throw kxXmlReader::cRefused("the OME-XML claims more channels than the " +
                                  std::to_string(channels) + " of its image");
    kxOmeXml::cChannel channel;
    channel.mName = attributes["Name"];
    channel.mColor = ToColor(attributes["Color"]);
    uint64_t samples = 1;
    if (attributes.count("SamplesPerPixel") && kxParseCount(attributes["SamplesPerPixel"], samples))
      channel.mSamplesPerPixel = static_cast<uint32_t>(std::min<uint64_t>(samples, 65535));
    image.mChannels.push_back(channel);
  }

  void End(const char*) override
  {
    const cRole role = mStack.back();
    mStack.pop_back();
    if (role == cRole::TiffData)
    {
      kxOmeXml::cTiffData& data = mResult.mImages.back().mTiffData.back();
      data.mUuid.erase(0, data.mUuid.find_first_not_of(" \t\r\n"));
      data.mUuid.erase(data.mUuid.find_last_not_of(" \t\r\n") + 1);
      if (data.mIfd >= GetFilePages(data))
      {
        mResult.mImages.back().mTiffData.pop_back();
        return;
      }
      CheckClaims(mClaimed + GetOpenClaim());
    }
    else if (role == cRole::Image)
    {
      mClaimed += GetOpenClaim();
      CheckClaims(mClaimed);
    }
  }

  void Text(const char* text, size_t length) override
  {
    if (!mStack.empty() && mStack.back() == cRole::Uuid)
      mResult.mImages.back().mTiffData.back().mUuid.append(text, length);
  }
};
} // namespace

kxOmeXml kxOmeXml::Parse(const std::string& text, const cPageCount& pagesOf)
{
  cParser parser(pagesOf);
  try
  {
    kxXmlReader::Parse("the OME-XML", text.data(), text.size(), parser);
  }
  catch (const kxXmlReader::cRefused& refused)
  {
    kxOmeXml result;
    result.mRefusal = refused.what();
    return result;
  }
  catch (const std::runtime_error&)
  {
    return kxOmeXml();
  }
  return std::move(parser.mResult);
}
