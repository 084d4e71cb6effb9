#include "kxNd2ImageSource.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "kxBlockDecoder.h"
#include "kxNd2File.h"

namespace
{
// Each frame begins with its acquisition time, a double.
constexpr uint64_t kStampBytes = 8;

std::string FrameName(uint64_t frame)
{
  return "ImageDataSeq|" + std::to_string(frame) + "!";
}

// zlib never grows data by more than this; a longer stream is damage.
uint64_t GetCompressedLimit(uint64_t frameBytes)
{
  return frameBytes + frameBytes / 8 + (1u << 20);
}

template <typename T>
void PickComponent(const uint8_t* row, uint32_t components, uint32_t component, uint64_t width,
                   uint8_t* target)
{
  const T* in = reinterpret_cast<const T*>(row) + component;
  T* out = reinterpret_cast<T*>(target);
  for (uint64_t x = 0; x < width; ++x)
    std::memcpy(out + x, in + x * components, sizeof(T));
}
} // namespace

kxNd2ImageSource::kxNd2ImageSource(std::unique_ptr<kxNd2File> file, const kxNd2Layout& layout,
                                   uint64_t position)
  : mFile(std::move(file)), mLayout(layout), mPosition(position),
    mGeometry(layout.mImages.at(position).mGeometry)
{
}

kxNd2ImageSource::~kxNd2ImageSource() = default;

const kxImageGeometry& kxNd2ImageSource::GetGeometry() const
{
  return mGeometry;
}

uint64_t kxNd2ImageSource::LocatePixels(uint64_t frame)
{
  if (frame < mPixelOffsets.size() && mPixelOffsets[frame] != 0)
    return mPixelOffsets[frame];
  const kxNd2ChunkMap::cEntry* entry = mFile->GetMap().FindFrame(frame);
  if (!entry)
    throw std::runtime_error("the chunk map has no frame " + std::to_string(frame));
  const uint64_t start = mFile->LocateData(*entry, FrameName(frame));
  const uint64_t pixels = (mLayout.mHeight - 1) * mLayout.mRowBytes +
                          mLayout.mWidth * mLayout.mComponents * mLayout.mBytesPerComponent;
  if (entry->mSize < kStampBytes || (!mLayout.mCompressed && entry->mSize - kStampBytes < pixels))
    throw std::runtime_error("frame " + std::to_string(frame) + " is shorter than its pixels");
  if (mPixelOffsets.size() <= frame)
    mPixelOffsets.resize(frame + 1, 0);
  mPixelOffsets[frame] = start + kStampBytes;
  return start + kStampBytes;
}

const std::vector<uint8_t>& kxNd2ImageSource::Inflate(uint64_t frame)
{
  for (auto kept = mFrames.begin(); kept != mFrames.end(); ++kept)
    if (kept->mIndex == frame)
    {
      mFrames.splice(mFrames.begin(), mFrames, kept);
      return mFrames.front().mData;
    }
  const uint64_t start = LocatePixels(frame);
  const uint64_t frameBytes = mLayout.GetFrameBytes();
  const uint64_t stored = mFile->GetMap().FindFrame(frame)->mSize - kStampBytes;
  if (stored > GetCompressedLimit(frameBytes))
    throw std::runtime_error("compressed frame " + std::to_string(frame) +
                             " is longer than zlib makes one");
  mCompressed.resize(stored);
  mFile->Read(start, mCompressed.data(), stored);
  cFrame decoded;
  decoded.mIndex = frame;
  // The spare memory of the least recently used frame, when the budget is spent.
  uint64_t keptBytes = 0;
  for (const cFrame& kept : mFrames)
    keptBytes += kept.mData.size();
  if (!mFrames.empty() && keptBytes + frameBytes > kFrameBudgetBytes)
  {
    decoded.mData.swap(mFrames.back().mData);
    mFrames.pop_back();
  }
  decoded.mData.resize(frameBytes);
  if (!kxBlockDecoder::DecodeZlib(mCompressed.data(), mCompressed.size(), decoded.mData.data(),
                                  frameBytes))
    throw std::runtime_error("compressed frame " + std::to_string(frame) +
                             " is damaged: it does not inflate to " + std::to_string(frameBytes) +
                             " bytes");
  mFrames.push_front(std::move(decoded));
  return mFrames.front().mData;
}

void kxNd2ImageSource::ReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow, uint64_t rowCount,
                                void* target)
{
  if (t >= mGeometry.mSizeT || c >= mGeometry.mSizeC || z >= mGeometry.mSizeZ ||
      firstRow > mGeometry.mSizeY || rowCount > mGeometry.mSizeY - firstRow)
    throw std::runtime_error("rows outside the image were requested");
  if (rowCount == 0)
    return;
  const uint64_t frame = mLayout.GetFrame(mPosition, t, z);
  const uint64_t rowBytes = mLayout.mRowBytes;
  const uint8_t* rows = nullptr;
  try
  {
    if (mLayout.mCompressed)
      rows = Inflate(frame).data() + firstRow * rowBytes;
    else
    {
      // Every channel's rows of the band in one read; the last row without
      // its padding, which the frame may not hold.
      const uint64_t bytes =
        (rowCount - 1) * rowBytes + mLayout.mWidth * mLayout.mComponents * mLayout.mBytesPerComponent;
      mRows.resize(bytes);
      mFile->Read(LocatePixels(frame) + firstRow * rowBytes, mRows.data(), bytes);
      rows = mRows.data();
    }
  }
  catch (const std::runtime_error& error)
  {
    throw std::runtime_error(mFile->GetPath() + ": plane z " + std::to_string(z) + ", c " +
                             std::to_string(c) + ", t " + std::to_string(t) +
                             " cannot be read: " + error.what());
  }
  const uint64_t width = mLayout.mWidth;
  const uint32_t components = mLayout.mComponents;
  const uint32_t component = static_cast<uint32_t>(c);
  const uint64_t outRow = width * mLayout.mBytesPerComponent;
  uint8_t* out = static_cast<uint8_t*>(target);
  for (uint64_t r = 0; r < rowCount; ++r)
  {
    const uint8_t* row = rows + r * rowBytes;
    if (components == 1)
      std::memcpy(out + r * outRow, row, outRow);
    else if (mLayout.mBytesPerComponent == 1)
      PickComponent<uint8_t>(row, components, component, width, out + r * outRow);
    else if (mLayout.mBytesPerComponent == 2)
      PickComponent<uint16_t>(row, components, component, width, out + r * outRow);
    else
      PickComponent<uint32_t>(row, components, component, width, out + r * outRow);
  }
}

uint64_t kxNd2ImageSource::GetReadMemoryBound(uint64_t rowsPerRead) const
{
  if (!mLayout.mCompressed)
    return rowsPerRead * mLayout.mRowBytes;
  const uint64_t frameBytes = mLayout.GetFrameBytes();
  return std::max(kFrameBudgetBytes, frameBytes) + frameBytes +
         std::min(mFile->GetMap().GetLargestFrame(), GetCompressedLimit(frameBytes));
}
