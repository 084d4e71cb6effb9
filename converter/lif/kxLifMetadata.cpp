#include "kxLifMetadata.h"

#include <climits>
#include <cstring>
#include <stdexcept>

#include <expat.h>

#include "kxMetadataNumbers.h"

namespace
{
// The tags whose place in the tree decides what their attributes mean.
enum class cRole
{
  Element,
  Data,
  Image,
  ImageDescription,
  Channels,
  Dimensions,
  TileScanInfo,
  Other
};

const char* FindAttribute(const char** attributes, const char* name)
{
  for (int i = 0; attributes[i]; i += 2)
    if (std::strcmp(attributes[i], name) == 0)
      return attributes[i + 1];
  return nullptr;
}

std::string GetText(const char** attributes, const char* name)
{
  const char* value = FindAttribute(attributes, name);
  return value ? value : "";
}

uint64_t GetCount(const char** attributes, const char* name)
{
  uint64_t value = 0;
  kxParseCount(GetText(attributes, name), value);
  return value;
}

// Signed integers: field indices and tags.
int64_t GetInteger(const char** attributes, const char* name)
{
  std::string text = GetText(attributes, name);
  bool negative = !text.empty() && text[0] == '-';
  uint64_t value = 0;
  if (!kxParseCount(negative ? text.substr(1) : text, value) || value > INT64_MAX)
    return 0;
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

struct cParser
{
  std::vector<kxLifMetadata::cElement> mElements;
  std::vector<cRole> mRoles;
  // Indices into mElements of the open Element tags.
  std::vector<size_t> mOpen;
  XML_Parser mExpat = nullptr;
  bool mHasDoctype = false;

  // True when the open tags end in `roles`, the last the innermost.
  bool IsWithin(std::initializer_list<cRole> roles) const
  {
    if (mRoles.size() < roles.size())
      return false;
    auto role = mRoles.end() - static_cast<std::ptrdiff_t>(roles.size());
    for (cRole expected : roles)
      if (*role++ != expected)
        return false;
    return true;
  }

  void Start(const char* name, const char** attributes)
  {
    cRole role = cRole::Other;
    if (std::strcmp(name, "Element") == 0)
    {
      role = cRole::Element;
      mOpen.push_back(mElements.size());
      mElements.emplace_back();
      mElements.back().mName = GetText(attributes, "Name");
    }
    else if (mOpen.empty())
    {
    }
    else if (std::strcmp(name, "Data") == 0 && IsWithin({cRole::Element}))
    {
      role = cRole::Data;
    }
    else if (std::strcmp(name, "Image") == 0 && IsWithin({cRole::Element, cRole::Data}))
    {
      role = cRole::Image;
      mElements[mOpen.back()].mIsImage = true;
    }
    else if (std::strcmp(name, "Memory") == 0 && IsWithin({cRole::Element}))
    {
      kxLifMetadata::cElement& element = mElements[mOpen.back()];
      element.mMemoryId = GetText(attributes, "MemoryBlockID");
      element.mMemorySize = GetCount(attributes, "Size");
    }
    else if (std::strcmp(name, "ImageDescription") == 0 && IsWithin({cRole::Data, cRole::Image}))
    {
      role = cRole::ImageDescription;
    }
    else if (std::strcmp(name, "Channels") == 0 && IsWithin({cRole::Image, cRole::ImageDescription}))
    {
      role = cRole::Channels;
    }
    else if (std::strcmp(name, "Dimensions") == 0 && IsWithin({cRole::Image, cRole::ImageDescription}))
    {
      role = cRole::Dimensions;
    }
    else if (std::strcmp(name, "ChannelDescription") == 0 &&
             IsWithin({cRole::ImageDescription, cRole::Channels}))
    {
      kxLifMetadata::cChannel channel;
      channel.mDataType = GetInteger(attributes, "DataType");
      channel.mChannelTag = GetInteger(attributes, "ChannelTag");
      channel.mResolution = GetCount(attributes, "Resolution");
      channel.mLutName = GetText(attributes, "LUTName");
      channel.mBytesInc = GetCount(attributes, "BytesInc");
      mElements[mOpen.back()].mChannels.push_back(channel);
    }
    else if (std::strcmp(name, "DimensionDescription") == 0 &&
             IsWithin({cRole::ImageDescription, cRole::Dimensions}))
    {
      kxLifMetadata::cDimension dimension;
      dimension.mId = GetCount(attributes, "DimID");
      dimension.mElements = GetCount(attributes, "NumberOfElements");
      dimension.mOrigin = kxParseMeasure(GetText(attributes, "Origin"));
      dimension.mLength = kxParseMeasure(GetText(attributes, "Length"));
      dimension.mUnit = GetText(attributes, "Unit");
      dimension.mBytesInc = GetCount(attributes, "BytesInc");
      mElements[mOpen.back()].mDimensions.push_back(dimension);
    }
    else if (std::strcmp(name, "Attachment") == 0 && IsWithin({cRole::Data, cRole::Image}) &&
             GetText(attributes, "Name") == "TileScanInfo")
    {
      role = cRole::TileScanInfo;
      kxLifMetadata::cElement& element = mElements[mOpen.back()];
      element.mHasTileScanInfo = true;
      element.mFlipX = GetText(attributes, "FlipX") == "1";
      element.mFlipY = GetText(attributes, "FlipY") == "1";
      element.mSwapXY = GetText(attributes, "SwapXY") == "1";
    }
    else if (std::strcmp(name, "Tile") == 0 && IsWithin({cRole::Image, cRole::TileScanInfo}))
    {
      kxLifMetadata::cTile tile;
      tile.mFieldX = GetInteger(attributes, "FieldX");
      tile.mFieldY = GetInteger(attributes, "FieldY");
      tile.mPosX = kxParseMeasure(GetText(attributes, "PosX"));
      tile.mPosY = kxParseMeasure(GetText(attributes, "PosY"));
      mElements[mOpen.back()].mTiles.push_back(tile);
    }
    mRoles.push_back(role);
  }

  void End()
  {
    if (mRoles.back() == cRole::Element)
      mOpen.pop_back();
    mRoles.pop_back();
  }
};
} // namespace

std::vector<kxLifMetadata::cElement> kxLifMetadata::Parse(const std::string& text)
{
  cParser parser;
  XML_Parser expat = XML_ParserCreate("UTF-8");
  parser.mExpat = expat;
  XML_SetUserData(expat, &parser);
  XML_SetElementHandler(
    expat,
    [](void* data, const char* name, const char** attributes) {
      static_cast<cParser*>(data)->Start(name, attributes);
    },
    [](void* data, const char*) { static_cast<cParser*>(data)->End(); });
  // No document type: its entities could make a small text expand without
  // bound. The parser stops with an error at its start.
  XML_SetStartDoctypeDeclHandler(expat,
                                 [](void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
                                   auto* self = static_cast<cParser*>(data);
                                   self->mHasDoctype = true;
                                   XML_StopParser(self->mExpat, XML_FALSE);
                                 });
  std::string error;
  if (text.size() >= static_cast<size_t>(INT_MAX))
    error = "the metadata is too large";
  else if (XML_Parse(expat, text.data(), static_cast<int>(text.size()), 1) != XML_STATUS_OK)
    error = parser.mHasDoctype ? std::string("the metadata declares a document type")
                               : "the metadata is not well-formed XML (line " +
                                   std::to_string(XML_GetCurrentLineNumber(expat)) + ": " +
                                   XML_ErrorString(XML_GetErrorCode(expat)) + ")";
  XML_ParserFree(expat);
  if (!error.empty())
    throw std::runtime_error(error);
  return std::move(parser.mElements);
}
