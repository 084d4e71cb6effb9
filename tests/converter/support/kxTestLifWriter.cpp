/*
 * Writes a LIF container as a chunk of UTF-16 XML followed by one memory block for the folder and
 * one for each image. The XML and the blocks are joined only by the block ids, so GetMetadata and
 * Write must number them alike. The whole file is assembled in memory and written in one go.
 */
#include "kxTestLifWriter.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace
{
// Low byte first on any machine; bits above the lowest 32 are dropped.
void PutUInt32(std::string& bytes, uint64_t value)
{
  for (int i = 0; i < 4; ++i)
    bytes += static_cast<char>(value >> (8 * i) & 0xFF);
}

void PutUInt64(std::string& bytes, uint64_t value)
{
  PutUInt32(bytes, value & 0xFFFFFFFF);
  PutUInt32(bytes, value >> 32);
}

// ASCII text as UTF-16LE.
std::string ToUtf16(const std::string& text)
{
  // Each character takes two bytes, which is why Write halves the size to get a character count.
  std::string bytes;
  for (char c : text)
  {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

std::string Number(double value)
{
  // Scientific notation keeps small lengths in metres precise: 0.5 becomes "5.000000000e-01".
  char text[64];
  std::snprintf(text, sizeof text, "%.9e", value);
  return text;
}

// Index 0 is the folder's block; image i has index i + 1.
std::string BlockId(size_t index)
{
  return "MemBlock_" + std::to_string(index);
}
} // namespace

std::string kxTestLifWriter::GetMetadata() const
{
  std::string xml =
    "<LMSDataContainerHeader Version=\"" + std::to_string(mVersion) +
    "\"><Element Name=\"folder\"><Data><Experiment/></Data><Memory Size=\"0\" MemoryBlockID=\"" +
    BlockId(0) + "\"/><Children>";
  for (size_t i = 0; i < mImages.size(); ++i)
  {
    const cImage& image = mImages[i];
    // Name and attachments go in unescaped, so they must already be valid XML text.
    xml += "<Element Name=\"" + image.mName + "\"><Data><Image>" + image.mAttachments +
           "<ImageDescription><Channels>";
    for (const cChannel& channel : image.mChannels)
      xml += "<ChannelDescription DataType=\"0\" ChannelTag=\"" + std::to_string(channel.mChannelTag) +
             "\" Resolution=\"" + std::to_string(channel.mResolution) + "\" LUTName=\"" +
             channel.mLutName + "\" BytesInc=\"" + std::to_string(channel.mBytesInc) + "\"/>";
    xml += "</Channels><Dimensions>";
    for (const cDimension& dimension : image.mDimensions)
      xml += "<DimensionDescription DimID=\"" + std::to_string(dimension.mId) + "\" NumberOfElements=\"" +
             std::to_string(dimension.mElements) + "\" Origin=\"" + Number(dimension.mOrigin) +
             "\" Length=\"" + Number(dimension.mLength) + "\" Unit=\"" + dimension.mUnit +
             "\" BytesInc=\"" + std::to_string(dimension.mBytesInc) + "\"/>";
    xml += "</Dimensions></ImageDescription></Image></Data><Memory Size=\"" +
           std::to_string(image.mPixels.size()) + "\" MemoryBlockID=\"" + BlockId(i + 1) +
           "\"/><Children/></Element>";
  }
  return xml + "</Children></Element></LMSDataContainerHeader>";
}

void kxTestLifWriter::Write(const std::string& path) const
{
  const std::string xml = ToUtf16(GetMetadata());
  std::string bytes;
  PutUInt32(bytes, 0x70);
  // The chunk length counts the marker byte and the 4-byte character count besides the text.
  PutUInt32(bytes, 5 + xml.size());
  bytes += '\x2A';
  PutUInt32(bytes, xml.size() / 2);
  bytes += xml;
  const uint64_t width = mVersion == 1 ? 4 : 8;
  // One round more than there are images, because block 0 is the folder's and empty.
  for (size_t i = 0; i <= mImages.size(); ++i)
  {
    const std::string id = ToUtf16(BlockId(i));
    const uint64_t size = i == 0 ? 0 : mImages[i - 1].mPixels.size();
    PutUInt32(bytes, 0x70);
    // Counts two marker bytes, the 4-byte character count, the size field and the id. "MemBlock_1"
    // takes 20 bytes, so with an 8-byte size field the length is 34. The pixels are not counted
    // here; their size has its own field.
    PutUInt32(bytes, 6 + width + id.size());
    bytes += '\x2A';
    if (width == 4)
      PutUInt32(bytes, size);
    else
      PutUInt64(bytes, size);
    bytes += '\x2A';
    PutUInt32(bytes, id.size() / 2);
    bytes += id;
    if (i > 0)
      bytes.append(mImages[i - 1].mPixels.begin(), mImages[i - 1].mPixels.end());
  }
  std::ofstream stream(path, std::ios::binary);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!stream)
    throw std::runtime_error("cannot write " + path);
}
