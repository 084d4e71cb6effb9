/*
 * Turns an ICS text header into an image description, a byte layout of the samples and, on
 * opening, a source that reads them. Describe and Open both go through Inspect, which finds the
 * header, parses it with kxIcsHeader and fills one cImage: sample type, byte order, axes, then the
 * place of the samples. Later steps read what earlier ones stored, so their order matters. Open
 * inspects the file anew and takes nothing over from Describe.
 */
#include "kxIcsFormat.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "kxGzipStream.h"
#include "kxIcsHeader.h"
#include "kxLengthUnit.h"
#include "kxRawFile.h"
#include "kxRawImageSource.h"

namespace
{
// Headers are a few hundred bytes; a larger "header" is not one.
constexpr uint64_t kMaxHeaderBytes = 1ull << 20;
// More channels than this are damage, not an image.
constexpr uint64_t kMaxChannels = 4096;
// Deflate turns no byte into more than about a thousand: gzip data of n
// bytes holds no image that needs more than this times n.
constexpr uint64_t kMaxGzipRatio = 1032;

struct cImage
{
  kxRawImageSource::cDescribed mDescribed;
  // The file of the samples and where they start.
  std::string mDataFile;
  uint64_t mDataOffset = 0;
  bool mCompressed = false;
};

bool IsRegularFile(const std::string& path)
{
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// NAME.ids beside NAME.ics, its extension in the same case.
std::string GetDataFileName(const std::string& input)
{
  const size_t dot = input.rfind('.');
  const size_t slash = input.rfind('/');
  // A dot before the last slash belongs to a directory: "run.1/scan" has no extension and becomes
  // "run.1/scan.ids".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return input + ".ids";
  std::string extension = input.substr(dot + 1);
  const bool upper = !extension.empty() && extension[0] >= 'A' && extension[0] <= 'Z';
  return input.substr(0, dot + 1) + (upper ? "IDS" : "ids");
}

// NAME.ics beside the data file NAME.ids, its extension in the case of the
// data file's first letter; "" when `input` is no data file.
std::string GetHeaderFileName(const std::string& input)
{
  const size_t dot = input.rfind('.');
  const size_t slash = input.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return "";
  std::string extension = input.substr(dot + 1);
  // Taken before the extension is lowered for the comparison, which loses the case: "scan.IDS"
  // leads to "scan.ICS", "scan.ids" to "scan.ics".
  const bool upper = !extension.empty() && extension[0] >= 'A' && extension[0] <= 'Z';
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension != "ids")
    return "";
  return input.substr(0, dot + 1) + (upper ? "ICS" : "ics");
}

// Seconds in one `unit`, which must match an entry exactly, case included; 0 for a unit not in the
// table, which makes the time step 0 too.
double GetSecondsFactor(const std::string& unit)
{
  static const struct
  {
    const char* mUnit;
    double mFactor;
  } kUnits[] = {
    {"s", 1},     {"sec", 1},  {"second", 1},  {"seconds", 1}, {"ms", 1e-3}, {"millisecond", 1e-3},
    {"us", 1e-6}, {"min", 60}, {"minute", 60}, {"h", 3600}};
  for (const auto& entry : kUnits)
    if (unit == entry.mUnit)
      return entry.mFactor;
  return 0;
}

// Sets the element type and its name from the header's format, sign and bits per sample. Must run
// before SetByteOrder and SetAxes, which both take the sample width from what it stores.
void SetType(const kxIcsHeader& header, cImage& image)
{
  kxImageDescription& description = image.mDescribed.mDescription;
  kxImageGeometry& geometry = description.mGeometry;
  const uint64_t bits = header.mSizes[0];
  if (header.mOrder[0] != "bits")
    throw std::runtime_error("ICS layout order does not start with bits");
  if (header.mFormat == "real" && (bits == 32 || bits == 64))
  {
    geometry.mType = kxElementType::Float32;
    description.mTypeName = bits == 32 ? "Float" : "Double";
    if (bits == 64)
      image.mDescribed.mLayout.mStored = kxRawImageSource::cStored::Float64;
    return;
  }
  static const kxElementType kIntegers[2][3] = {
    {kxElementType::UInt8, kxElementType::UInt16, kxElementType::UInt32},
    {kxElementType::Int8, kxElementType::Int16, kxElementType::Int32}};
  static const char* kNames[2][3] = {{"UInt8", "UInt16", "UInt32"}, {"Int8", "Int16", "Int32"}};
  // Column in the two tables, whose row is the sign: 16 signed bits give column 1 of row 1, Int16.
  // Other sizes give -1 and are refused before the tables are read.
  const int width = bits == 8 ? 0 : bits == 16 ? 1 : bits == 32 ? 2 : -1;
  if (header.mFormat != "integer" || width < 0)
    throw std::runtime_error("ICS " + header.mFormat + " samples of " + std::to_string(bits) +
                             " bits are not read");
  geometry.mType = kIntegers[header.mSigned][width];
  description.mTypeName = kNames[header.mSigned][width];
  // Samples stay as stored: the significant bits only say how many carry data.
  if (header.mSignificantBits > bits)
    description.mWarnings.push_back("the samples are read as stored, " + std::to_string(bits) +
                                    " bits each, though the ICS header says " +
                                    std::to_string(header.mSignificantBits) + " bits are significant");
}

void SetByteOrder(const kxIcsHeader& header, cImage& image)
{
  const uint32_t bytes = kxRawImageSource::GetStoredBytes(image.mDescribed.mDescription.mGeometry.mType,
                                                          image.mDescribed.mLayout.mStored);
  // One-byte samples have no byte order, so whatever the header says of it is not looked at.
  if (bytes == 1)
    return;
  if (header.mByteOrder.empty())
  {
    image.mDescribed.mDescription.mWarnings.push_back(
      "the samples are read as little-endian: the ICS header gives no byte order");
    return;
  }
  // "1 2 3 4" puts the least significant byte first.
  const bool little = header.mByteOrder[0] == 1;
  // The most significant byte comes first when the list opens with the sample's width, as "4 3 2
  // 1" does at 32 bits. The list must also have one entry per byte, so "1 2 3 4" for 16-bit
  // samples is refused.
  const bool big = header.mByteOrder[0] == static_cast<int32_t>(bytes);
  if (header.mByteOrder.size() != bytes || (!little && !big))
    throw std::runtime_error("ICS byte order does not fit " + std::to_string(bytes) + "-byte samples");
  image.mDescribed.mLayout.mSwapBytes = big;
}

// Walks the layout from the fastest axis on, the stride growing by the size of each axis passed.
// 16-bit samples with x 512, y 256 and z 10 get strides of 2, 1024 and 262144 bytes.
void SetAxes(const kxIcsHeader& header, cImage& image)
{
  kxImageGeometry& geometry = image.mDescribed.mDescription.mGeometry;
  kxRawImageSource::cLayout& layout = image.mDescribed.mLayout;
  // Units and scale count only when they match the order entry by entry. The parser drops empty
  // fields, so a line with a blank entry comes out shorter and its values can no longer be
  // assigned to axes.
  const bool hasUnits = header.mUnits.size() == header.mOrder.size();
  const bool hasScale = header.mScale.size() == header.mOrder.size();
  int64_t stride = kxRawImageSource::GetStoredBytes(geometry.mType, layout.mStored);
  for (size_t i = 1; i < header.mOrder.size(); ++i)
  {
    const std::string& axis = header.mOrder[i];
    const uint64_t size = header.mSizes[i];
    if (size == 0 || size > (1ull << 31))
      throw std::runtime_error("ICS size " + std::to_string(size) + " of " + axis + " out of range");
    const double scale = hasScale ? header.mScale[i] : 0;
    const std::string unit = hasUnits ? header.mUnits[i] : "";
    struct
    {
      const char* mNames[4];
      uint64_t* mSize;
      int64_t* mStride;
      double* mStep;
    } const kAxes[] = {
      {{"x"}, &geometry.mSizeX, &layout.mStrideX, &geometry.mVoxelSizeX},
      {{"y"}, &geometry.mSizeY, &layout.mStrideY, &geometry.mVoxelSizeY},
      {{"z"}, &geometry.mSizeZ, &layout.mStrideZ, &geometry.mVoxelSizeZ},
      {{"ch", "c", "channel", "probe"}, &geometry.mSizeC, &layout.mStrideC, nullptr},
      {{"t", "time"}, &geometry.mSizeT, &layout.mStrideT, &geometry.mTimeIncrementSeconds},
    };
    bool known = false;
    for (const auto& entry : kAxes)
      for (const char* name : entry.mNames)
        if (name && axis == name)
        {
          // A stride other than 0 shows that an earlier entry has filled this axis, also under
          // another name: "ch" followed by "probe" is an error.
          if (*entry.mStride != 0)
            throw std::runtime_error("ICS axis " + axis + " given twice");
          known = true;
          *entry.mSize = size;
          *entry.mStride = stride;
          // Time steps are in seconds, the steps of x, y and z in micrometres: a time scale of 200
          // with "ms" gives 0.2.
          if (entry.mStep == &geometry.mTimeIncrementSeconds)
            *entry.mStep = scale > 0 ? scale * GetSecondsFactor(unit) : 0;
          else if (entry.mStep)
            *entry.mStep = scale * kxGetMicrometreFactor(unit);
        }
    // An unknown axis of size 1 can be passed over, since it multiplies the stride by 1 and moves
    // no sample.
    if (!known && size > 1)
      throw std::runtime_error("ICS axis \"" + axis + "\" of " + std::to_string(size) + " is not read");
    stride *= static_cast<int64_t>(size);
  }
  if (geometry.mSizeX == 0 || geometry.mSizeY == 0)
    throw std::runtime_error("ICS layout has no x or y");
}

// A data file given alone stands for its header's image.
cImage Inspect(const std::string& given)
{
  const std::string headerFile = GetHeaderFileName(given);
  if (!headerFile.empty() && !IsRegularFile(headerFile))
    throw std::runtime_error("the ICS header " + headerFile + " of this data file is missing");
  const std::string input = headerFile.empty() ? given : headerFile;
  const kxRawFile file(input);
  std::string text(std::min(file.GetSize(), kMaxHeaderBytes), '\0');
  file.Read(0, text.data(), text.size());
  const kxIcsHeader header(text);
  cImage image;
  kxImageDescription& description = image.mDescribed.mDescription;
  kxImageGeometry& geometry = description.mGeometry;
  SetType(header, image);
  SetByteOrder(header, image);
  SetAxes(header, image);
  if (header.mCompression == "gzip")
    image.mCompressed = true;
  else if (header.mCompression != "uncompressed")
    throw std::runtime_error("ICS compression " + header.mCompression + " is not read");
  geometry.mFormat = "ICS";
  // ICS 2 keeps the samples after the header, or where its source names.
  const bool single = header.mVersion.rfind("2", 0) == 0 && (header.mEnd > 0 || header.mHasSourceOffset);
  image.mDataFile = single ? input : GetDataFileName(input);
  if (single)
  {
    if (!header.mSourceFile.empty() && IsRegularFile(header.mSourceFile))
      image.mDataFile = header.mSourceFile;
    // An explicit offset wins, even one of 0; otherwise the samples start right after the "end"
    // line.
    image.mDataOffset = header.mHasSourceOffset ? header.mSourceOffset : header.mEnd;
  }
  else if (file.GetSize() > kMaxHeaderBytes)
    throw std::runtime_error("ICS header larger than " + std::to_string(kMaxHeaderBytes) + " bytes");
  if (!IsRegularFile(image.mDataFile))
    throw std::runtime_error(image.mDataFile + ": the data file is missing");
  // A given .ids must be the file its header leads to. An ICS 2 header followed by its own
  // samples, for instance, would describe an image that is not in the given file.
  if (!headerFile.empty() && image.mDataFile != given)
    throw std::runtime_error("the ICS header " + headerFile + " keeps its samples in another file");
  if (!headerFile.empty())
    description.mPath = headerFile;
  geometry.mFiles = {input};
  if (image.mDataFile != input)
    geometry.mFiles.push_back(image.mDataFile);
  std::sort(geometry.mFiles.begin(), geometry.mFiles.end());
  // Offsets in the layout count in the bytes its reader delivers. The gzip stream is itself opened
  // at mDataOffset and its output starts at 0, while raw samples are read at their place in the
  // file.
  image.mDescribed.mLayout.mOrigin = image.mCompressed ? 0 : image.mDataOffset;
  const uint64_t fileBytes = kxRawFile(image.mDataFile).GetSize();
  // Guards the unsigned subtraction: an offset past the end of the file leaves 0 bytes, not a huge
  // number.
  const uint64_t dataBytes = fileBytes > image.mDataOffset ? fileBytes - image.mDataOffset : 0;
  // Raw data must reach the end of the layout. Gzip data is only held against a lower bound, which
  // needs no decompression: an image of 1 GiB takes at least 1073741824 / 1032, rounded down to
  // 1040447 bytes.
  if (!image.mCompressed)
    kxRawImageSource::CheckFits(geometry, image.mDescribed.mLayout, fileBytes);
  else if (kxRawImageSource::GetEnd(geometry, image.mDescribed.mLayout) / kMaxGzipRatio > dataBytes)
    throw std::runtime_error("ICS gzip data of " + std::to_string(dataBytes) +
                             " bytes cannot hold the image its header describes");
  // Must come before the resize below, whose memory grows with the channel count the header
  // claims.
  if (geometry.mSizeC > kMaxChannels)
    throw std::runtime_error("ICS image of " + std::to_string(geometry.mSizeC) + " channels");
  geometry.mChannels.resize(geometry.mSizeC);
  return image;
}
} // namespace

// Skips the two separator bytes, whatever they are, and looks for the keyword in bytes 2 to 12;
// the path plays no part.
bool kxIcsFormat::Sniff(const std::string&, const std::string& head)
{
  return head.size() > 13 && head.compare(2, 11, "ics_version") == 0;
}

std::vector<kxImageDescription> kxIcsFormat::Describe(const std::string& input)
{
  return {Inspect(input).mDescribed.mDescription};
}

std::unique_ptr<kxImageSource> kxIcsFormat::Open(const std::string& input, int64_t imageIndex,
                                                 const kxWarningCallback& warn)
{
  cImage image = Inspect(input);
  if (!image.mCompressed)
    return kxRawImageSource::OpenFile(image.mDataFile, imageIndex, std::move(image.mDescribed), warn);
  // Built before mDescribed is moved into the source below, as the last argument is computed from
  // it. Both callbacks hold the pointer, so the stream lives as long as either of them.
  auto stream = std::make_shared<kxGzipStream>(
    std::make_shared<const kxRawFile>(image.mDataFile), image.mDataOffset,
    kxRawImageSource::GetEnd(image.mDescribed.mDescription.mGeometry, image.mDescribed.mLayout));
  // What the stream has passed, the runner's threads decompress again from
  // its checkpoints, each channel after the first of a file whose channels
  // lie inside its planes.
  return kxRawImageSource::Open(
    input, imageIndex, std::move(image.mDescribed), warn,
    [stream](uint64_t offset, uint64_t size, uint8_t* target) { stream->Read(offset, size, target); },
    stream->GetHeldBytes() + kxRawImageSource::kMaxSlots * kxGzipStream::kBehindBytes,
    [stream](uint64_t offset, uint64_t size, uint8_t* target) {
      return stream->ReadBehind(offset, size, target);
    });
}
