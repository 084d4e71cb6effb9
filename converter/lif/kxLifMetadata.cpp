/*
 * Collects the image descriptions from the metadata's XML in one pass. The reader calls Start and
 * End for each tag, and cParser keeps the roles of the open tags on a stack, so that a tag counts
 * only in its proper place in the tree. Attributes go to the innermost open Element. Folders are
 * kept as elements too, in document order with parents before children, and only an Image tag
 * inside Data marks an element as an image. Values are taken over largely unchecked; kxLifImage
 * judges them.
 */
#include "kxLifMetadata.h"

#include <cstring>

#include "kxMetadataNumbers.h"
#include "kxXmlReader.h"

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
  // Any tag without a place of its own; it still takes a slot on the stack, which shields its
  // children from matching a role further out.
  Other
};

std::string GetText(const char** attributes, const char* name)
{
  // An absent attribute and an empty one look alike to the callers.
  const char* value = kxXmlReader::FindAttribute(attributes, name);
  return value ? value : "";
}

uint64_t GetCount(const char** attributes, const char* name)
{
  // A count that cannot be read raises no error here; it is for the users of the value to refuse
  // what makes no sense.
  uint64_t value = 0;
  kxParseCount(GetText(attributes, name), value);
  return value;
}

// Signed integers: field indices and tags.
int64_t GetInteger(const char** attributes, const char* name)
{
  std::string text = GetText(attributes, name);
  // The sign is taken off because the parser yields unsigned numbers: "-3" is read as 3 and
  // negated. Values above INT64_MAX give 0, so neither the cast nor the negation can overflow.
  bool negative = !text.empty() && text[0] == '-';
  uint64_t value = 0;
  if (!kxParseCount(negative ? text.substr(1) : text, value) || value > INT64_MAX)
    return 0;
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

kxLifMetadata::cChannel ReadChannel(const char** attributes)
{
  kxLifMetadata::cChannel channel;
  channel.mDataType = GetInteger(attributes, "DataType");
  channel.mChannelTag = GetInteger(attributes, "ChannelTag");
  channel.mResolution = GetCount(attributes, "Resolution");
  channel.mLutName = GetText(attributes, "LUTName");
  channel.mBytesInc = GetCount(attributes, "BytesInc");
  return channel;
}

kxLifMetadata::cDimension ReadDimension(const char** attributes)
{
  kxLifMetadata::cDimension dimension;
  dimension.mId = GetCount(attributes, "DimID");
  dimension.mElements = GetCount(attributes, "NumberOfElements");
  dimension.mOrigin = kxParseMeasure(GetText(attributes, "Origin"));
  dimension.mLength = kxParseMeasure(GetText(attributes, "Length"));
  // Origin and Length stay in this unit; kxLifImage converts them.
  dimension.mUnit = GetText(attributes, "Unit");
  dimension.mBytesInc = GetCount(attributes, "BytesInc");
  return dimension;
}

kxLifMetadata::cTile ReadTile(const char** attributes)
{
  kxLifMetadata::cTile tile;
  tile.mFieldX = GetInteger(attributes, "FieldX");
  tile.mFieldY = GetInteger(attributes, "FieldY");
  tile.mPosX = kxParseMeasure(GetText(attributes, "PosX"));
  tile.mPosY = kxParseMeasure(GetText(attributes, "PosY"));
  return tile;
}

struct cParser : kxXmlReader::cHandler
{
  std::vector<kxLifMetadata::cElement> mElements;
  // One role for each open tag, the innermost last.
  std::vector<cRole> mRoles;
  // Indices into mElements of the open Element tags.
  std::vector<size_t> mOpen;

  // True when the open tags end in `roles`, the last the innermost.
  bool IsWithin(std::initializer_list<cRole> roles) const
  {
    if (mRoles.size() < roles.size())
      return false;
    // Compares only the end of the stack: with Element, Data, Image open, {Data, Image} matches
    // and {Element, Data} does not.
    auto role = mRoles.end() - static_cast<std::ptrdiff_t>(roles.size());
    for (cRole expected : roles)
      if (*role++ != expected)
        return false;
    return true;
  }

  void Start(const char* name, const char** attributes) override
  {
    cRole role = cRole::Other;
    if (std::strcmp(name, "Element") == 0)
    {
      role = cRole::Element;
      // An index, not a pointer, since adding nested elements can move the vector's contents.
      mOpen.push_back(mElements.size());
      mElements.emplace_back();
      mElements.back().mName = GetText(attributes, "Name");
    }
    else if (!mOpen.empty())
      role = StartWithinElement(name, attributes);
    // Pushed after the tests, so IsWithin sees the tag's parents and not the tag itself. Every tag
    // pushes exactly one role, as End pops one.
    mRoles.push_back(role);
  }

  // A tag inside an Element; returns its role.
  cRole StartWithinElement(const char* name, const char** attributes)
  {
    // The reference holds for this call, as no element is added during it.
    kxLifMetadata::cElement& element = mElements[mOpen.back()];
    if (std::strcmp(name, "Data") == 0 && IsWithin({cRole::Element}))
      return cRole::Data;
    if (std::strcmp(name, "Image") == 0 && IsWithin({cRole::Element, cRole::Data}))
    {
      element.mIsImage = true;
      return cRole::Image;
    }
    if (std::strcmp(name, "Memory") == 0 && IsWithin({cRole::Element}))
    {
      // Memory is a sibling of Data, so it is matched directly under the Element.
      element.mMemoryId = GetText(attributes, "MemoryBlockID");
      element.mMemorySize = GetCount(attributes, "Size");
    }
    else if (std::strcmp(name, "ImageDescription") == 0 && IsWithin({cRole::Data, cRole::Image}))
      return cRole::ImageDescription;
    else if (std::strcmp(name, "Channels") == 0 && IsWithin({cRole::Image, cRole::ImageDescription}))
      return cRole::Channels;
    else if (std::strcmp(name, "Dimensions") == 0 && IsWithin({cRole::Image, cRole::ImageDescription}))
      return cRole::Dimensions;
    else if (std::strcmp(name, "ChannelDescription") == 0 &&
             IsWithin({cRole::ImageDescription, cRole::Channels}))
      element.mChannels.push_back(ReadChannel(attributes));
    else if (std::strcmp(name, "DimensionDescription") == 0 &&
             IsWithin({cRole::ImageDescription, cRole::Dimensions}))
      element.mDimensions.push_back(ReadDimension(attributes));
    else if (std::strcmp(name, "Attachment") == 0 && IsWithin({cRole::Data, cRole::Image}) &&
             GetText(attributes, "Name") == "TileScanInfo")
    {
      element.mHasTileScanInfo = true;
      // Only the text "1" sets a flag; an absent attribute leaves it off.
      element.mFlipX = GetText(attributes, "FlipX") == "1";
      element.mFlipY = GetText(attributes, "FlipY") == "1";
      element.mSwapXY = GetText(attributes, "SwapXY") == "1";
      return cRole::TileScanInfo;
    }
    else if (std::strcmp(name, "Tile") == 0 && IsWithin({cRole::Image, cRole::TileScanInfo}))
      element.mTiles.push_back(ReadTile(attributes));
    return cRole::Other;
  }

  void End(const char*) override
  {
    // Closing a nested Element makes its parent current again, so tags that follow the children
    // still reach the right element.
    if (mRoles.back() == cRole::Element)
      mOpen.pop_back();
    mRoles.pop_back();
  }
};
} // namespace

std::vector<kxLifMetadata::cElement> kxLifMetadata::Parse(const std::string& text)
{
  cParser parser;
  kxXmlReader::Parse("the metadata", text.data(), text.size(), parser);
  // A member of a local object is not moved by itself on return, so the move is spelled out to
  // spare a copy of the elements.
  return std::move(parser.mElements);
}
