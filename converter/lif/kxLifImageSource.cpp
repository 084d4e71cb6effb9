/*
 * Serves bands of rows of one image by turning them into reads of its memory block. DoReadRows
 * splits a band among the tiles, ReadTileRows picks the cheapest way to bring stored rows into the
 * caller's layout, and ReadStored checks the range and fetches the bytes, from the read-ahead
 * buffer if it holds them. The buffers and the end of the last read are kept from call to call, so
 * the order of reads affects speed but not the result.
 */
#include "kxLifImageSource.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

// The later members read mImage, not `image`, which has been moved from by then, and so rely on
// the order of declaration in the class. A row of 512 one-byte samples 3 bytes apart spans 511 * 3
// + 1 = 1534 bytes: ending at the last sample keeps a read from running past the block.
kxLifImageSource::kxLifImageSource(const std::string& input, std::unique_ptr<kxLifFile> file,
                                   kxLifImage image, const kxLifFile::cBlock* block,
                                   const std::string& loss)
  : mFile(std::move(file)), mImage(std::move(image)), mGeometry(mImage.GetGeometry()), mLoss(loss),
    mSampleBytes(kxGetElementSize(mImage.GetGeometry().mType)),
    mStoredRowBytes((mImage.GetTileWidth() - 1) * mImage.GetSampleStride() + mSampleBytes),
    mReadsAhead(!mImage.IsMosaic() && mImage.GetGeometry().mSizeY == 1)
{
  mGeometry.mFiles = {input};
  if (block)
  {
    mHasBlock = true;
    mBlock = *block;
  }
}

const kxImageGeometry& kxLifImageSource::GetGeometry() const
{
  return mGeometry;
}

void kxLifImageSource::DoReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow,
                                  uint64_t rowCount, void* target)
{
  auto* out = static_cast<uint8_t*>(target);
  const uint64_t rowBytes = mGeometry.mSizeX * mSampleBytes;
  if (!mImage.IsMosaic())
  {
    ReadTileRows(t, c, z, 0, firstRow, rowCount, out, rowBytes);
    return;
  }
  // Where no tile lies the mosaic is black.
  std::memset(out, 0, rowCount * rowBytes);
  for (const kxLifImage::cPlacement& placement : mImage.GetPlacements())
  {
    // Clips the tile to the band. For rows 256 to 511 and a tile of height 512 at y = 400, the
    // tile's rows 0 to 111 go to the band's row 144 onwards.
    const uint64_t top = std::max(firstRow, placement.mY);
    const uint64_t bottom = std::min(firstRow + rowCount, placement.mY + mImage.GetTileHeight());
    if (top < bottom)
      ReadTileRows(t, c, z, placement.mTile, top - placement.mY, bottom - top,
                   out + (top - firstRow) * rowBytes + placement.mX * mSampleBytes, rowBytes);
  }
}

uint64_t kxLifImageSource::GetReadMemoryBound(uint64_t rowsPerRead) const
{
  // A mosaic counts as buffered even when packed, because its rows can be wider than a tile's and
  // the stored rows then cannot land directly in the target.
  const bool buffers = mImage.IsMosaic() || !IsPacked();
  return (mReadsAhead ? kReadAheadBytes : 0) + (buffers ? rowsPerRead * mStoredRowBytes : 0);
}

bool kxLifImageSource::IsPacked() const
{
  return mImage.GetSampleStride() == mSampleBytes || mImage.GetTileWidth() == 1;
}

void kxLifImageSource::ReadTileRows(uint64_t t, uint64_t c, uint64_t z, uint64_t tile, uint64_t row,
                                    uint64_t rows, uint8_t* target, uint64_t targetStride)
{
  const uint64_t width = mImage.GetTileWidth();
  const uint64_t rowBytes = width * mSampleBytes;
  const uint64_t offset = mImage.GetRowOffset(t, c, z, row, tile);
  const uint64_t rowStride = mImage.GetRowStride();
  // Adjacent rows can be fetched in one read, as no bytes lie between them.
  const bool adjacent = rows == 1 || rowStride == mStoredRowBytes;
  const bool packed = IsPacked();
  if (packed && adjacent && targetStride == rowBytes)
  {
    ReadStored(offset, rows * rowBytes, target, t, c, z);
    return;
  }
  const uint64_t sampleStride = mImage.GetSampleStride();
  const auto unpack = [&](const uint8_t* stored, uint8_t* out) {
    if (packed)
      std::memcpy(out, stored, rowBytes);
    else
      for (uint64_t x = 0; x < width; ++x)
        std::memcpy(out + x * mSampleBytes, stored + x * sampleStride, mSampleBytes);
  };
  if (packed && !adjacent)
  {
    for (uint64_t r = 0; r < rows; ++r)
      ReadStored(offset + r * rowStride, rowBytes, target + r * targetStride, t, c, z);
    return;
  }
  const uint64_t readRows = adjacent ? rows : 1;
  // The buffer only grows and is reused by later calls.
  if (mStored.size() < readRows * mStoredRowBytes)
    mStored.resize(readRows * mStoredRowBytes);
  for (uint64_t r = 0; r < rows; r += readRows)
  {
    ReadStored(offset + r * rowStride, readRows * mStoredRowBytes, mStored.data(), t, c, z);
    for (uint64_t k = 0; k < readRows; ++k)
      unpack(mStored.data() + k * mStoredRowBytes, target + (r + k) * targetStride);
  }
}

void kxLifImageSource::ReadStored(uint64_t offset, uint64_t size, uint8_t* target, uint64_t t, uint64_t c,
                                  uint64_t z)
{
  const auto missing = [&](const std::string& reason) {
    return std::runtime_error("plane z=" + std::to_string(z + 1) + ", c=" + std::to_string(c + 1) +
                              ", t=" + std::to_string(t + 1) + " is missing (" + reason + ")");
  };
  if (!mHasBlock)
    throw missing(mLoss);
  // Compared by subtraction, as offset + size could overflow. Planes before the cut stay readable.
  if (offset > mBlock.mPresent || size > mBlock.mPresent - offset)
    throw missing("the file is cut short");
  if (offset >= mAheadStart && offset - mAheadStart < mAheadLength &&
      size <= mAheadLength - (offset - mAheadStart))
  {
    std::memcpy(target, mAhead.data() + (offset - mAheadStart), size);
  }
  else if (mReadsAhead && offset == mReadEnd && size < kReadAheadBytes)
  {
    // At least `size` bytes, by the range test above, and never beyond what the file holds.
    const uint64_t length = std::min(kReadAheadBytes, mBlock.mPresent - offset);
    mAhead.resize(kReadAheadBytes);
    // Marks the buffer empty first, so that a read that throws leaves no stale bytes to be served.
    mAheadLength = 0;
    mFile->Read(mBlock.mOffset + offset, mAhead.data(), length);
    mAheadStart = offset;
    mAheadLength = length;
    std::memcpy(target, mAhead.data(), size);
  }
  else
  {
    mFile->Read(mBlock.mOffset + offset, target, size);
  }
  // Also set after a read from the buffer, so the row that follows its end is seen as a
  // continuation and refills it.
  mReadEnd = offset + size;
}
