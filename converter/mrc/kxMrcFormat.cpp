#include "kxMrcFormat.h"

#include <algorithm>
#include <stdexcept>

#include "kxMrcHeader.h"
#include "kxRawFile.h"
#include "kxRawImageSource.h"

namespace
{
// MRC's own header bytes: the tag "MAP " and the machine stamp, whose first
// byte tells the byte order (0x44 little-endian, 0x11 big-endian).
constexpr uint32_t kMapTag = 208;
constexpr uint32_t kMachineStamp = 212;

using cImage = kxRawImageSource::cDescribed;

bool IsBigEndian(const kxRawFile& file)
{
  uint8_t stamp = 0;
  file.ReadSome(kMachineStamp, &stamp, 1);
  if (stamp == 0x44)
    return false;
  if (stamp == 0x11)
    return true;
  // Files without a stamp: the mode word is small in the right order.
  uint8_t mode[4] = {0, 0, 0, 0};
  file.ReadSome(kxMrcHeader::kMode.mOffset, mode, 4);
  return mode[0] == 0 && mode[3] != 0;
}

void SetType(int32_t mode, cImage& image)
{
  using S = kxRawImageSource::cStored;
  static const struct
  {
    int32_t mMode;
    kxElementType mType;
    S mStored;
    const char* mName;
  } kModes[] = {{0, kxElementType::Int8, S::Same, "Int8"},
                {1, kxElementType::Int16, S::Same, "Int16"},
                {2, kxElementType::Float32, S::Same, "Float"},
                {6, kxElementType::UInt16, S::Same, "UInt16"},
                {12, kxElementType::Float32, S::Float16, "Float16"}};
  for (const auto& entry : kModes)
    if (entry.mMode == mode)
    {
      image.mDescription.mGeometry.mType = entry.mType;
      image.mLayout.mStored = entry.mStored;
      image.mDescription.mTypeName = entry.mName;
      return;
    }
  throw std::runtime_error("MRC mode " + std::to_string(mode) + " is not read (complex or packed data)");
}

cImage Inspect(const std::string& input)
{
  const kxRawFile file(input);
  const kxMrcHeader header(file, IsBigEndian(file));
  cImage image;
  SetType(header.mMode, image);
  kxImageGeometry& geometry = image.mDescription.mGeometry;
  std::array<int32_t, 3> axes = header.mAxes;
  std::array<int32_t, 3> sorted = axes;
  std::sort(sorted.begin(), sorted.end());
  if (sorted != std::array<int32_t, 3>{1, 2, 3})
  {
    image.mDescription.mWarnings.push_back(
      "the image is read as columns along X, rows along Y and sections along Z, as its MRC axis "
      "order " +
      std::to_string(axes[0]) + " " + std::to_string(axes[1]) + " " + std::to_string(axes[2]) +
      " is not a permutation of 1 2 3");
    axes = {1, 2, 3};
  }
  const uint64_t sampleBytes = kxRawImageSource::GetStoredBytes(geometry.mType, image.mLayout.mStored);
  const int64_t storedStrides[3] = {
    static_cast<int64_t>(sampleBytes), static_cast<int64_t>(sampleBytes * header.mSize[0]),
    static_cast<int64_t>(sampleBytes * header.mSize[0] * header.mSize[1])};
  uint64_t* sizes[3] = {&geometry.mSizeX, &geometry.mSizeY, &geometry.mSizeZ};
  int64_t* strides[3] = {&image.mLayout.mStrideX, &image.mLayout.mStrideY, &image.mLayout.mStrideZ};
  double* voxelSizes[3] = {&geometry.mVoxelSizeX, &geometry.mVoxelSizeY, &geometry.mVoxelSizeZ};
  for (int stored = 0; stored < 3; ++stored)
  {
    const int axis = axes[stored] - 1;
    *sizes[axis] = header.mSize[stored];
    *strides[axis] = storedStrides[stored];
  }
  // Cell lengths in Å over the samples along each cell axis.
  for (int axis = 0; axis < 3; ++axis)
    if (header.mSampling[axis] > 0)
      *voxelSizes[axis] = static_cast<double>(header.mCell[axis]) / header.mSampling[axis] * 1e-4;
  image.mLayout.mOrigin = header.mDataOffset;
  image.mLayout.mSwapBytes = header.mBigEndian;
  geometry.mChannels.resize(1);
  geometry.mFormat = "MRC";
  geometry.mFiles = {input};
  kxRawImageSource::CheckFits(geometry, image.mLayout, file.GetSize());
  return image;
}
} // namespace

bool kxMrcFormat::Sniff(const std::string&, const std::string& head)
{
  if (head.size() < kMachineStamp + 1 || head.compare(kMapTag, 4, "MAP ") != 0)
    return false;
  const bool big = static_cast<uint8_t>(head[kMachineStamp]) == 0x11;
  return kxMrcHeader::HasPlausibleSizes(head, big);
}

std::vector<kxImageDescription> kxMrcFormat::Describe(const std::string& input)
{
  return {Inspect(input).mDescription};
}

std::unique_ptr<kxImageSource> kxMrcFormat::Open(const std::string& input, int64_t imageIndex,
                                                 const kxWarningCallback& warn)
{
  return kxRawImageSource::OpenFile(input, imageIndex, Inspect(input), warn);
}
