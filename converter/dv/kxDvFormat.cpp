/*
 * Turns a DV header into one described image plus the byte layout that finds its planes in the
 * file. Inspect does the work: it gets the byte order from the DV id, checks the wave and time
 * counts against the sections and the data size, then derives strides, origin and time step.
 * Describe keeps only the description from that result, while Open parses the file anew and passes
 * the whole result to kxRawImageSource. Sniff judges the given head alone, so a file can pass it
 * and still be refused by Inspect.
 */
#include "kxDvFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "kxByteReader.h"
#include "kxMrcHeader.h"
#include "kxRawFile.h"
#include "kxRawImageSource.h"

namespace
{
using cField = kxMrcHeader::cField;
using cType = kxMrcHeader::cType;

// DV's own header words, after the ones it shares with MRC.
constexpr cField kId = {96, cType::Int16};
// Integers and floats of each section's extended header record.
constexpr cField kRecordIntegers = {128, cType::Int16};
constexpr cField kRecordFloats = {130, cType::Int16};
constexpr cField kTimePoints = {180, cType::Int16};
// 0 ZTW, 1 WZT, 2 ZWT.
constexpr cField kImageSequence = {182, cType::Int16};
constexpr cField kWaves = {196, cType::Int16};
// kMaxWaves of them, in nm.
constexpr cField kWavelengths = {198, cType::Int16};

// The byte order in which this word matches is taken as the order of the whole file, header and
// samples alike.
constexpr int16_t kDvId = -16224;
constexpr int32_t kMaxWaves = 5;
// The float of a section's extended header record that holds its time stamp
// in seconds.
constexpr int32_t kTimeStampFloat = 1;

using cImage = kxRawImageSource::cDescribed;

// Type and type name come from the same row, so they always agree. A mode outside the table
// throws, before Inspect computes any byte size from the type.
void SetType(int32_t mode, cImage& image)
{
  static const struct
  {
    int32_t mMode;
    kxElementType mType;
    const char* mName;
  } kModes[] = {{0, kxElementType::UInt8, "UInt8"},
                {1, kxElementType::Int16, "Int16"},
                {2, kxElementType::Float32, "Float"},
                {6, kxElementType::UInt16, "UInt16"}};
  for (const auto& entry : kModes)
    if (entry.mMode == mode)
    {
      image.mDescription.mGeometry.mType = entry.mType;
      image.mDescription.mTypeName = entry.mName;
      return;
    }
  throw std::runtime_error("DV mode " + std::to_string(mode) + " is not read (complex data)");
}

// The mean step between the time stamps of the sections of the first Z and
// wave; 0 when the extended header holds none.
double ReadTimeIncrement(const kxRawFile& file, const kxMrcHeader& header, int64_t strideT,
                         uint64_t planeBytes, uint64_t sizeT, std::vector<std::string>& warnings)
{
  const int32_t integers = header.GetInt(kRecordIntegers);
  const int32_t floats = header.GetInt(kRecordFloats);
  const uint64_t extended = header.mDataOffset - kxMrcHeader::kBytes;
  // One time point has no step and an empty extended header has no stamps, so both give 0 without
  // a warning.
  if (sizeT < 2 || extended == 0)
    return 0;
  const uint64_t recordBytes = 4 * static_cast<uint64_t>(std::max(0, integers) + std::max(0, floats));
  // The quotient is the number of sections from one time point to the next: 10 Z and 2 waves in
  // ZWT order give 20, so with 5 time points the last section read is 80.
  const uint64_t lastSection = static_cast<uint64_t>(strideT) / planeBytes * (sizeT - 1);
  // Float 1 exists only in records of two floats or more, and the last section's record must fit
  // as well; this keeps both stamp reads inside the extended header.
  if (integers < 0 || floats <= kTimeStampFloat || recordBytes * (lastSection + 1) > extended)
  {
    warnings.push_back("the time between time points is unknown: the DV extended header holds no "
                       "time stamps");
    return 0;
  }
  auto stamp = [&](uint64_t section) {
    uint8_t bytes[4];
    // With 8 integers and 32 floats a record takes 160 bytes, so the stamp of section 80 lies
    // 12800 + 4 * 9 = 12836 bytes after the fixed header.
    file.Read(kxMrcHeader::kBytes + section * recordBytes + 4 * (integers + kTimeStampFloat), bytes, 4);
    kxByteReader reader(bytes, sizeof bytes,
                        header.mBigEndian ? kxByteReader::cOrder::Big : kxByteReader::cOrder::Little);
    return static_cast<double>(reader.Next<float>());
  };
  const double step = (stamp(lastSection) - stamp(0)) / static_cast<double>(sizeT - 1);
  // Equal, falling or non-finite stamps yield 0, the same value as no stamps.
  return std::isfinite(step) && step > 0 ? step : 0;
}

cImage Inspect(const std::string& input)
{
  const kxRawFile file(input);
  // Zero filled, so bytes that a short file lacks cannot match the id.
  std::string head(kId.mOffset + 2, '\0');
  file.ReadSome(0, head.data(), head.size());
  bool bigEndian = false;
  if (!kxMrcHeader::HasInt16(head, kId, kDvId, bigEndian))
    throw std::runtime_error("no DV id in the header");
  const kxMrcHeader header(file, bigEndian);
  cImage image;
  SetType(header.mMode, image);
  kxImageGeometry& geometry = image.mDescription.mGeometry;
  const int32_t waves = header.GetInt(kWaves);
  const int32_t times = header.GetInt(kTimePoints);
  const int32_t sequence = header.GetInt(kImageSequence);
  // The upper limit also keeps the wavelength loop within the kMaxWaves header words.
  if (waves > kMaxWaves || waves < 0 || times < 0)
    throw std::runtime_error("DV header counts " + std::to_string(waves) + " waves and " +
                             std::to_string(times) + " time points");
  if (sequence < 0 || sequence > 2)
    throw std::runtime_error("DV image sequence " + std::to_string(sequence) + " is unknown");
  // A count of 0 is taken as 1, which also keeps the divisions by sizeC * sizeT valid.
  const uint64_t sizeC = std::max(1, waves);
  const uint64_t sizeT = std::max(1, times);
  const uint64_t sections = header.mSize[2];
  if (sections % (sizeC * sizeT) != 0)
    throw std::runtime_error(std::to_string(sections) + " sections are not " + std::to_string(sizeC) +
                             " waves by " + std::to_string(sizeT) + " time points");
  geometry.mSizeX = header.mSize[0];
  geometry.mSizeY = header.mSize[1];
  geometry.mSizeZ = sections / (sizeC * sizeT);
  geometry.mSizeC = sizeC;
  geometry.mSizeT = sizeT;
  for (uint64_t c = 0; c < sizeC; ++c)
  {
    const int32_t wavelength = header.GetInt(kWavelengths, static_cast<uint32_t>(c));
    geometry.mChannels.push_back({wavelength > 0 ? std::to_string(wavelength) + " nm" : "", ""});
  }
  // DV keeps the pixel spacing in µm where MRC keeps the cell; a negative Z
  // step gives its magnitude.
  geometry.mVoxelSizeX = std::fabs(header.mCell[0]);
  geometry.mVoxelSizeY = std::fabs(header.mCell[1]);
  geometry.mVoxelSizeZ = std::fabs(header.mCell[2]);
  const int64_t sampleBytes = kxGetElementSize(geometry.mType);
  const int64_t rowBytes = sampleBytes * static_cast<int64_t>(geometry.mSizeX);
  const int64_t planeBytes = rowBytes * static_cast<int64_t>(geometry.mSizeY);
  // Sizes of up to 2^24 each: their product is checked before strides are formed.
  const uint64_t dataBytes = file.GetSize() - header.mDataOffset;
  // Sections are compared with a quotient because sections * planeBytes could overflow 64 bits.
  // Bytes left over after the last section are accepted.
  if (static_cast<uint64_t>(planeBytes) > dataBytes || sections > dataBytes / planeBytes)
    throw std::runtime_error("the data ends early: " + std::to_string(sections) + " sections of " +
                             std::to_string(planeBytes) + " bytes, there are " +
                             std::to_string(dataBytes));
  const int64_t z = static_cast<int64_t>(geometry.mSizeZ);
  const int64_t c = static_cast<int64_t>(sizeC);
  const int64_t t = static_cast<int64_t>(sizeT);
  // For 10 Z, 2 waves and 5 time points the strides in planes are Z 1, T 10, C 50 for sequence 0;
  // C 1, Z 2, T 20 for 1; Z 1, C 10, T 20 for 2.
  kxRawImageSource::cLayout& layout = image.mLayout;
  // 0 ZTW, 1 WZT, 2 ZWT: the fastest axis first.
  if (sequence == 0)
    layout.mStrideZ = planeBytes, layout.mStrideT = planeBytes * z, layout.mStrideC = planeBytes * z * t;
  else if (sequence == 1)
    layout.mStrideC = planeBytes, layout.mStrideZ = planeBytes * c, layout.mStrideT = planeBytes * c * z;
  else
    layout.mStrideZ = planeBytes, layout.mStrideC = planeBytes * z, layout.mStrideT = planeBytes * z * c;
  // The origin is the lower left: the top row is the plane's last.
  layout.mOrigin = header.mDataOffset + static_cast<uint64_t>(planeBytes - rowBytes);
  layout.mStrideX = sampleBytes;
  // Rows are walked backwards from the origin: a plane of 3 rows of 8 bytes starts at byte 16,
  // then goes to 8 and 0.
  layout.mStrideY = -rowBytes;
  layout.mSwapBytes = bigEndian;
  // Needs mStrideT, so it has to follow the choice of strides above.
  geometry.mTimeIncrementSeconds =
    ReadTimeIncrement(file, header, layout.mStrideT, static_cast<uint64_t>(planeBytes), sizeT,
                      image.mDescription.mWarnings);
  geometry.mFormat = "DeltaVision";
  geometry.mFiles = {input};
  kxRawImageSource::CheckFits(geometry, layout, file.GetSize());
  return image;
}
} // namespace

bool kxDvFormat::Sniff(const std::string&, const std::string& head)
{
  bool bigEndian = false;
  return kxMrcHeader::HasInt16(head, kId, kDvId, bigEndian) &&
         kxMrcHeader::HasPlausibleSizes(head, bigEndian);
}

std::vector<kxImageDescription> kxDvFormat::Describe(const std::string& input)
{
  return {Inspect(input).mDescription};
}

std::unique_ptr<kxImageSource> kxDvFormat::Open(const std::string& input, int64_t imageIndex,
                                                const kxWarningCallback& warn)
{
  return kxRawImageSource::OpenFile(input, imageIndex, Inspect(input), warn);
}
