/*
 * Assembles a whole ND2 file in memory as strings and then writes it out. Build turns an image
 * description into named chunks (attributes, loops, channel planes, calibration, times, frames),
 * and BuildChunks frames them and lists their offsets in a map. Metadata is built from the inside
 * out: Level takes finished items, because the offsets it stores depend on their sizes. Integers
 * and the bits of doubles pass through Little, so their layout does not depend on the machine's
 * byte order.
 */
#include "kxTestNd2Writer.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace
{
// Shifts out the lowest byte first, so Little(0x1234, 2) gives 34 12. Bytes above the requested
// count are dropped; `bytes` must not exceed 8, the width of the value.
std::string Little(uint64_t value, int bytes)
{
  std::string text;
  for (int i = 0; i < bytes; ++i)
    text += static_cast<char>((value >> (8 * i)) & 0xFF);
  return text;
}

// Pairing each character with a zero byte is valid UTF-16 for ASCII only. A two-byte terminator
// follows: "ab" becomes 61 00 62 00 00 00.
std::string Utf16(const std::string& ascii)
{
  std::string text;
  for (char c : ascii)
  {
    text += c;
    text += '\0';
  }
  return text + std::string(2, '\0');
}

// The length byte counts characters with the terminator, not bytes: "eType" stores 6 and then 12
// bytes of text. One byte holds it, so a name may have at most 254 characters.
std::string Head(uint8_t type, const std::string& name)
{
  return std::string(1, static_cast<char>(type)) + static_cast<char>(name.size() + 1) + Utf16(name);
}

std::string Chunk(const std::string& name, const std::string& data)
{
  // Sixteen bytes of fixed fields come before the name, so the data starts at the chunk's offset +
  // 16 + the name's length.
  return Little(0x0ABECEDA, 4) + Little(name.size(), 4) + Little(data.size(), 8) + name + data;
}

// Encodes loop `index` and, by recursion, the loops inside it, each nested in its parent's
// "ppNextLevelEx". `index` must be valid, so callers check for an empty list first. Only the
// outermost level carries a name.
std::string Loop(const std::vector<kxTestNd2Writer::cLoop>& loops, size_t index,
                 const std::vector<std::string>& positionNames)
{
  using W = kxTestNd2Writer;
  const W::cLoop& loop = loops[index];
  std::vector<std::string> parameters = {W::UInt32("uiCount", loop.mCount)};
  if (loop.mType == 1)
    parameters.push_back(W::Double("dPeriod", loop.mStep));
  if (loop.mType == 4)
    parameters.push_back(W::Double("dZStep", loop.mStep));
  if (loop.mType == 2)
  {
    std::vector<std::string> points;
    // The number of points follows the names given, not the loop's mCount, so the two can differ.
    for (const std::string& name : positionNames)
      points.push_back(W::Level("", {W::Double("dPosX", 1), W::Text("dPosName", name)}));
    parameters.push_back(W::Level("Points", points));
  }
  std::vector<std::string> items = {W::UInt32("eType", static_cast<uint32_t>(loop.mType)),
                                    W::Level("uLoopPars", parameters)};
  if (!loop.mValid.empty())
    items.push_back(W::Bytes("pItemValid", loop.mValid));
  const bool inner = index + 1 < loops.size();
  // The innermost loop stores a count of 0 and an empty level, which ends the recursion.
  items.push_back(W::UInt32("uiNextLevelCount", inner ? 1 : 0));
  items.push_back(
    W::Level("ppNextLevelEx", inner ? std::vector<std::string>{Loop(loops, index + 1, positionNames)}
                                    : std::vector<std::string>{}));
  return W::Level(index == 0 ? "SLxExperiment" : "", items);
}
} // namespace

std::string kxTestNd2Writer::UInt32(const std::string& name, uint32_t value)
{
  return Head(3, name) + Little(value, 4);
}

std::string kxTestNd2Writer::Double(const std::string& name, double value)
{
  // Copying the bits into an integer lets Little fix the byte order.
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  return Head(6, name) + Little(bits, 8);
}

std::string kxTestNd2Writer::Text(const std::string& name, const std::string& ascii)
{
  return Head(8, name) + Utf16(ascii);
}

std::string kxTestNd2Writer::Bytes(const std::string& name, const std::string& bytes)
{
  return Head(9, name) + Little(bytes.size(), 8) + bytes;
}

std::string kxTestNd2Writer::Level(const std::string& name, const std::vector<std::string>& items)
{
  // Offsets count from the first byte of this level's own head. The 12 is the 4-byte item count
  // plus the 8-byte length after it. With an empty name the head has 4 bytes, so the first item is
  // at 16; if that is a UInt32 named "a" (10 bytes), the second is at 26.
  const std::string head = Head(11, name);
  std::string body;
  std::string offsets;
  for (const std::string& item : items)
  {
    offsets += Little(head.size() + 12 + body.size(), 8);
    body += item;
  }
  // The stored length covers head, fixed fields and items but not the offset table, so it is also
  // the position where that table starts.
  return head + Little(items.size(), 4) + Little(head.size() + 12 + body.size(), 8) + body + offsets;
}

uint32_t kxTestNd2Writer::GetPixel(uint64_t frame, uint64_t x, uint64_t y, uint32_t component,
                                   uint32_t bits)
{
  // Frame 1, x 2, y 1, component 1 gives 131 + 17 + 6 + 1000 = 1154 in 16 bits; with 8 bits only
  // the low byte, 130, is left.
  const uint64_t value = frame * 131 + y * 17 + x * 3 + component * 1000;
  return static_cast<uint32_t>(bits == 8 ? value & 0xFF : value & 0xFFFF);
}

std::string kxTestNd2Writer::Build(const cImage& image)
{
  // Without loops the product stays 1, a single frame. A non-zero mFrames replaces the product, so
  // the file can hold more or fewer frames than its loops announce.
  uint64_t frames = 1;
  for (const cLoop& loop : image.mLoops)
    frames *= loop.mCount;
  if (image.mFrames > 0)
    frames = image.mFrames;
  const uint32_t bytes = image.mBits / 8;
  // Padding is part of the declared row width: 5 pixels of 2 components in 16 bits take 20 bytes,
  // plus mRowPadding.
  const uint64_t rowBytes = uint64_t{image.mWidth} * image.mComponents * bytes + image.mRowPadding;
  std::vector<std::pair<std::string, std::string>> chunks;
  chunks.push_back(
    {"ImageAttributesLV!",
     Level("SLxImageAttributes",
           {UInt32("uiWidth", image.mWidth), UInt32("uiWidthBytes", static_cast<uint32_t>(rowBytes)),
            UInt32("uiHeight", image.mHeight), UInt32("uiComp", image.mComponents),
            UInt32("uiBpcInMemory", image.mBits), UInt32("uiBpcSignificant", image.mBits),
            UInt32("uiSequenceCount", static_cast<uint32_t>(frames)),
            UInt32("eCompression", image.mCompressed ? 0 : 2)})});
  if (!image.mLoops.empty())
    chunks.push_back({"ImageMetadataLV!", Loop(image.mLoops, 0, image.mPositionNames)});
  std::vector<std::string> planes;
  // The colour moves up one byte per channel: 0x0000FF, 0x00FF00, 0xFF0000 for the first three.
  for (size_t c = 0; c < image.mChannelNames.size(); ++c)
    planes.push_back(Level("a" + std::to_string(c), {UInt32("uiColor", 0x0000FF << (8 * c)),
                                                     Text("sDescription", image.mChannelNames[c])}));
  chunks.push_back(
    {"ImageMetadataSeqLV|0!",
     Level("SLxPictureMetadata",
           {Level("sPicturePlanes", {UInt32("uiCount", static_cast<uint32_t>(planes.size())),
                                     Level("sPlaneNew", planes)})})});
  chunks.push_back(
    {"ImageCalibrationLV|0!", Level("SLxCalibration", {Double("dCalibration", image.mCalibration),
                                                       Head(1, "bValid") + std::string(1, '\1')})});
  if (image.mFrameTimeMs > 0)
  {
    std::string times;
    for (uint64_t f = 0; f < frames; ++f)
    {
      // Times start at 40 ms rather than 0: with a step of 10, frame 2 is stamped 60.
      double ms = 40 + image.mFrameTimeMs * static_cast<double>(f);
      uint64_t bits = 0;
      std::memcpy(&bits, &ms, sizeof(bits));
      times += Little(bits, 8);
    }
    chunks.push_back({"CustomData|AcqTimesCache!", times});
  }
  for (uint64_t f = 0; f < frames; ++f)
  {
    std::string pixels;
    for (uint32_t y = 0; y < image.mHeight; ++y)
    {
      for (uint32_t x = 0; x < image.mWidth; ++x)
        for (uint32_t c = 0; c < image.mComponents; ++c)
          pixels += Little(GetPixel(f, x, y, c, image.mBits), static_cast<int>(bytes));
      // The filler is non-zero, so padding read as pixels shows up as 0x5A bytes.
      pixels += std::string(image.mRowPadding, '\x5A');
    }
    if (image.mCompressed)
    {
      // compressBound gives the worst-case size. compress2 then sets `length` to the bytes really
      // used, and the resize cuts off the unused tail.
      std::string packed(compressBound(pixels.size()), '\0');
      uLongf length = packed.size();
      compress2(reinterpret_cast<Bytef*>(packed.data()), &length,
                reinterpret_cast<const Bytef*>(pixels.data()), pixels.size(), 6);
      packed.resize(length);
      pixels = packed;
    }
    // Eight zero bytes precede the pixels and stay outside the compressed stream.
    chunks.push_back({"ImageDataSeq|" + std::to_string(f) + "!", std::string(8, '\0') + pixels});
  }
  return BuildChunks(chunks);
}

std::string kxTestNd2Writer::BuildChunks(const std::vector<std::pair<std::string, std::string>>& chunks)
{
  std::string file = Chunk("ND2 FILE SIGNATURE CHUNK NAME01!", "Ver3.0");
  std::string map;
  for (const auto& [name, data] : chunks)
  {
    // The offset must be taken before the chunk is appended, so that it points to the chunk's
    // header. The size counts the data alone, without header or name.
    map += name + Little(file.size(), 8) + Little(data.size(), 8);
    file += Chunk(name, data);
  }
  const std::string signature = "ND2 CHUNK MAP SIGNATURE 0000001!";
  const uint64_t mapOffset = file.size();
  // The map closes with an entry that holds the signature, the map chunk's own offset and a size
  // of 0.
  map += signature + Little(mapOffset, 8) + Little(0, 8);
  file += Chunk("ND2 FILEMAP SIGNATURE NAME 0001!", map);
  // The signature has 32 characters, so the last 40 bytes of the file lead a reader to the map.
  return file + signature + Little(mapOffset, 8);
}

void kxTestNd2Writer::Write(const std::string& path, const std::string& bytes)
{
  std::ofstream stream(path, std::ios::binary);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!stream)
    throw std::runtime_error("cannot write " + path);
}
