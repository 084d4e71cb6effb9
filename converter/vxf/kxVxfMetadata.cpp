/*
 * Builds the JSON metadata text by appending to one string in a fixed key order. Small helpers
 * turn each kind of value into JSON: quoted text, numbers, lists of five, and null where a value
 * is unknown. The geometry supplies sizes, channels and source files, the planned levels their
 * shapes and chunks, and the origin the source path, warnings and compression. Nothing is parsed
 * or checked afterwards, so every piece must add its own commas and brackets.
 */
#include "kxVxfMetadata.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "kxCompressionAlgorithm.h"

namespace
{
const char* const kWriterName = "VoximaConvert";

std::string Quote(const std::string& text)
{
  std::string quoted = "\"";
  for (const char ch : text)
  {
    // Where char is signed, the bytes of UTF-8 text beyond ASCII are negative and would pass for
    // control characters; as unsigned they are copied unchanged.
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\')
    {
      quoted += '\\';
      quoted += ch;
    }
    else if (byte < 0x20)
    {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      quoted += escaped;
    }
    else
    {
      quoted += ch;
    }
  }
  return quoted + "\"";
}

// Shortest text that reads back as the same double; null for unknown (0).
std::string Number(double value)
{
  // JSON has no form for infinity or NaN, so they become null as well.
  if (value == 0 || !std::isfinite(value))
    return "null";
  char text[40];
  // 15 digits keep 0.1 as "0.1"; 17 are enough for any double, so the last try needs no fallback.
  for (int precision = 15; precision <= 17; ++precision)
  {
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    if (std::strtod(text, nullptr) == value)
      break;
  }
  return text;
}

std::string TextOrNull(const std::string& text)
{
  return text.empty() ? "null" : Quote(text);
}

std::string List(const std::array<uint64_t, 5>& values)
{
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i)
    text += (i > 0 ? ", " : "") + std::to_string(values[i]);
  return text + "]";
}
} // namespace

std::string kxGetVxfDataTypeName(kxElementType type)
{
  // A value outside the enumeration ends in the empty name below.
  switch (type)
  {
  case kxElementType::UInt8:
    return "uint8";
  case kxElementType::UInt16:
    return "uint16";
  case kxElementType::UInt32:
    return "uint32";
  case kxElementType::Int8:
    return "int8";
  case kxElementType::Int16:
    return "int16";
  case kxElementType::Int32:
    return "int32";
  case kxElementType::Float32:
    return "float32";
  }
  return "";
}

std::string kxMakeVxfMetadata(const kxImageGeometry& geometry, const std::vector<kxVxfLevel>& levels,
                              const kxVxfOrigin& origin)
{
  // An unknown voxel size of 0 makes the product 0 and so the extent null; 512 voxels of 0.5 give
  // 256.
  const auto extent = [](uint64_t size, double voxelSize) {
    return Number(static_cast<double>(size) * voxelSize);
  };
  std::string json = "{\n";
  json += "  \"format\": \"vxf\", \"version\": 1,\n";
  json += "  \"axes\": [\"t\", \"c\", \"z\", \"y\", \"x\"],\n";
  json += "  \"size\": {\"x\": " + std::to_string(geometry.mSizeX) +
          ", \"y\": " + std::to_string(geometry.mSizeY) + ", \"z\": " + std::to_string(geometry.mSizeZ) +
          ", \"c\": " + std::to_string(geometry.mSizeC) + ", \"t\": " + std::to_string(geometry.mSizeT) +
          "},\n";
  json += "  \"dataType\": " + Quote(kxGetVxfDataTypeName(geometry.mType)) + ",\n";
  json += "  \"voxelSize\": {\"x\": " + Number(geometry.mVoxelSizeX) +
          ", \"y\": " + Number(geometry.mVoxelSizeY) + ", \"z\": " + Number(geometry.mVoxelSizeZ) +
          ", \"unit\": \"um\"},\n";
  // Extents run x, y, z, the reverse of the order in the levels' shapes.
  json += "  \"extentMin\": [0, 0, 0], \"extentMax\": [" + extent(geometry.mSizeX, geometry.mVoxelSizeX) +
          ", " + extent(geometry.mSizeY, geometry.mVoxelSizeY) + ", " +
          extent(geometry.mSizeZ, geometry.mVoxelSizeZ) + "],\n";
  json += "  \"channels\": [";
  // Runs over the channel count, not the list: channels without an entry get a default one, and
  // surplus entries are left out.
  for (std::size_t c = 0; c < geometry.mSizeC; ++c)
  {
    const kxImageChannel channel =
      c < geometry.mChannels.size() ? geometry.mChannels[c] : kxImageChannel();
    // The std::string is needed because two character pointers cannot be joined with +.
    json += std::string(c > 0 ? ", " : "") + "{\"name\": " + TextOrNull(channel.mName) +
            ", \"color\": " + TextOrNull(channel.mColor) + "}";
  }
  json += "],\n";
  json += "  \"timeIncrementSeconds\": " + Number(geometry.mTimeIncrementSeconds) + ",\n";
  json += "  \"levels\": [";
  for (std::size_t k = 0; k < levels.size(); ++k)
  {
    // The path must match the dataset that the writer creates for this level: its index as the
    // name, inside the group "levels".
    json += std::string(k > 0 ? ",\n    " : "") + "{\"path\": \"levels/" + std::to_string(k) +
            "\", \"shape\": " + List(levels[k].mShape) + ", \"chunks\": " + List(levels[k].mChunk) + "}";
  }
  json += "],\n";
  json += "  \"source\": {\"path\": " + Quote(origin.mSourcePath) +
          ", \"format\": " + TextOrNull(geometry.mFormat) +
          ", \"imageIndex\": " + std::to_string(origin.mImageIndex) + ", \"files\": [";
  for (std::size_t i = 0; i < geometry.mFiles.size(); ++i)
    json += (i > 0 ? ", " : "") + Quote(geometry.mFiles[i]);
  json += "],\n             \"warnings\": [";
  for (std::size_t i = 0; i < origin.mWarnings.size(); ++i)
    json += (i > 0 ? ", " : "") + Quote(origin.mWarnings[i]);
  json += "]},\n";
  // The number is written beside the name, so the stored code stays readable on its own.
  json += "  \"compression\": {\"code\": " + std::to_string(origin.mCompression) + ", \"name\": " +
          Quote(kxCompressionAlgorithmToName(kxCompressionAlgorithm(origin.mCompression))) + "},\n";
  json += "  \"writer\": {\"name\": " + Quote(kWriterName) +
          ", \"version\": " + Quote(KX_CONVERTER_VERSION) + "}\n";
  json += "}\n";
  return json;
}
