#include "kxSeriesImageSource.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <stdexcept>

#include "kxConverterProtocol.h"
#include "kxSeriesLayoutText.h"
#include "kxTiffBandCache.h"
#include "kxTiffImageModel.h"
#include "kxTiffDecodeBatch.h"
#include "kxTiffImageSource.h"
#include "kxTiffInspector.h"

namespace
{
// Members whose files stay open at most: a row of blocks of any likely
// mosaic, and well within what a process may open.
constexpr uint64_t kOpenMembersLimit = 64;

using cIndex = std::array<uint64_t, 5>;

// The members described and placed at their positions in the grid.
struct cPlacedMembers
{
  const kxTiffImageModel* mFirst = nullptr;
  // The largest position on each axis.
  cIndex mExtent{};
  std::map<cIndex, const kxTiffImageModel*> mPositions;
  // Positions that more than one entry names.
  uint64_t mDuplicates = 0;
};

// Describes every entry's file, checks it against the first one and places
// it; entries come in byte order of their names, so a later one wins a
// position. The models stay with `inspector`.
cPlacedMembers PlaceMembers(const kxSeriesLayoutText& layout, kxTiffInspector& inspector,
                            const kxWarningCallback& warn)
{
  cPlacedMembers placed;
  for (const auto& [name, index] : layout.mEntries)
  {
    const std::vector<kxTiffImageModel>& images = inspector.Describe(name);
    if (images.size() != 1 || !images[0].mSeriesCapable || images[0].mImageIndex != 0)
      throw std::runtime_error("series file " + name + " is not a readable TIFF with one image");
    const kxTiffImageModel& image = images[0];
    if (warn)
      for (const std::string& warning : image.mWarnings)
        warn(name + ": " + warning);
    if (!placed.mFirst)
      placed.mFirst = &image;
    const kxImageGeometry& a = image.mGeometry;
    const kxImageGeometry& b = placed.mFirst->mGeometry;
    if (a.mSizeX != b.mSizeX || a.mSizeY != b.mSizeY || a.mSizeZ != b.mSizeZ || a.mSizeC != b.mSizeC ||
        a.mSizeT != b.mSizeT || a.mType != b.mType || image.mTypeName != placed.mFirst->mTypeName)
      throw std::runtime_error("series file " + name + " differs from " + layout.mEntries.begin()->first +
                               " in size or pixel type");
    if (placed.mPositions.count(index))
      ++placed.mDuplicates;
    placed.mPositions[index] = &image;
    for (int axis = 0; axis < 5; ++axis)
      placed.mExtent[axis] = std::max(placed.mExtent[axis], index[axis]);
  }
  return placed;
}

// The series' sizes: the grid's positions times the block's.
cIndex GetSizes(const cIndex& extent, const cIndex& block)
{
  cIndex sizes{};
  for (int axis = 0; axis < 5; ++axis)
    if (__builtin_mul_overflow(extent[axis] + 1, block[axis], &sizes[axis]) || extent[axis] == UINT64_MAX)
      throw std::runtime_error("layout file is not valid");
  return sizes;
}

// Warns of the positions left empty and those named twice, and refuses a
// grid whose empty and filled positions are more than twice its entries.
void WarnOfGaps(const cPlacedMembers& placed, uint64_t entries, const kxWarningCallback& warn)
{
  const uint64_t empty = kxConverterProtocol::CountEmptyPositions(
    {placed.mExtent.begin(), placed.mExtent.end()}, placed.mPositions.size());
  // Empty and filled positions make the grid (at most the largest uint64_t).
  if (empty + placed.mPositions.size() > 2 * entries)
    throw std::runtime_error("series layout leaves too many positions empty");
  if (empty > 0 && warn)
    warn(kxConverterProtocol::FormatEmptyPositionsText(empty));
  if (placed.mDuplicates > 0 && warn)
    warn(std::to_string(placed.mDuplicates) +
         " series positions are named twice; the later file in name order is used");
}

// The member that decodes the largest band, and that band's bytes: members
// of one size and type may still store their samples differently.
const kxTiffImageModel* FindWidest(const std::map<cIndex, const kxTiffImageModel*>& positions,
                                   uint64_t& bandBytes)
{
  const kxTiffImageModel* widest = nullptr;
  bandBytes = 0;
  for (const auto& position : positions)
  {
    const uint64_t bytes = kxTiffImageSource::GetMaxBandBytes(*position.second);
    if (!widest || bytes > bandBytes)
    {
      widest = position.second;
      bandBytes = bytes;
    }
  }
  return widest;
}

// The series' geometry: the first member's, at the grid's sizes, named
// after all members, with the voxel sizes and time increment of `voxel`.
kxImageGeometry MakeGeometry(const kxImageGeometry& block, const cIndex& sizes,
                             const kxSeriesLayoutText& layout, const kxImageGeometry& voxel)
{
  kxImageGeometry geometry = block;
  geometry.mSizeX = sizes[0];
  geometry.mSizeY = sizes[1];
  geometry.mSizeZ = sizes[2];
  geometry.mSizeC = sizes[3];
  geometry.mSizeT = sizes[4];
  geometry.mFormat = block.mFormat + " (series)";
  geometry.mChannels.assign(sizes[3], kxImageChannel());
  geometry.mFiles.clear();
  for (const auto& entry : layout.mEntries)
    geometry.mFiles.push_back(entry.first);
  geometry.mVoxelSizeX = voxel.mVoxelSizeX;
  geometry.mVoxelSizeY = voxel.mVoxelSizeY;
  geometry.mVoxelSizeZ = voxel.mVoxelSizeZ;
  geometry.mTimeIncrementSeconds = voxel.mTimeIncrementSeconds;
  return geometry;
}
} // namespace

kxSeriesImageSource::kxSeriesImageSource(const std::string& input, const std::string& layoutText,
                                         const kxWarningCallback& warn)
{
  kxSeriesLayoutText layout;
  if (!kxSeriesLayoutText::Parse(layoutText, layout))
    throw std::runtime_error("layout file is not valid");
  kxTiffInspector inspector;
  const cPlacedMembers placed = PlaceMembers(layout, inspector, warn);
  const kxImageGeometry& block = placed.mFirst->mGeometry;
  mBlock = {block.mSizeX, block.mSizeY, block.mSizeZ, block.mSizeC, block.mSizeT};
  const cIndex sizes = GetSizes(placed.mExtent, mBlock);
  WarnOfGaps(placed, layout.mEntries.size(), warn);
  // Voxel sizes are those of the input, as its answer gave them.
  const std::vector<kxTiffImageModel>& inputImages = inspector.Describe(input);
  mGeometry = MakeGeometry(block, sizes, layout, inputImages.empty() ? block : inputImages[0].mGeometry);
  AddMembers(placed.mPositions, placed.mExtent[0] + 1);
}

void kxSeriesImageSource::AddMembers(const std::map<cIndex, const kxTiffImageModel*>& positions,
                                     uint64_t rowOfBlocks)
{
  // A row of blocks is read together: its files stay open and the cache
  // keeps at least its bands, as for one file as wide as the row. Other
  // members are closed, giving back their files' and row buffers, and their
  // bands are kept within the same budget, so memory does not grow with the
  // member count.
  uint64_t bandBytes = 0;
  const kxTiffImageModel* widest = FindWidest(positions, bandBytes);
  uint64_t rowBytes = 0;
  mCache =
    std::make_shared<kxTiffBandCache>(__builtin_mul_overflow(rowOfBlocks, bandBytes, &rowBytes)
                                        ? UINT64_MAX
                                        : std::max(kxTiffBandCache::kDefaultBudgetBytes, rowBytes));
  mMaxOpenMembers = std::min(kOpenMembersLimit, rowOfBlocks);
  mOpenMembers =
    cOpenMembers(UINT64_MAX, mMaxOpenMembers, [](kxTiffImageSource*&& member) { member->Close(); });
  for (const auto& [index, image] : positions)
  {
    kxTiffImageSource::cPlacement placement;
    placement.mFirstZ = index[2] * mBlock[2];
    placement.mFirstC = index[3] * mBlock[3];
    placement.mFirstT = index[4] * mBlock[4];
    placement.mSizeZ = mGeometry.mSizeZ;
    placement.mSizeC = mGeometry.mSizeC;
    placement.mSizeT = mGeometry.mSizeT;
    mMembers[index] = std::make_unique<kxTiffImageSource>(*image, mCache, placement);
    if (image == widest)
      mWidestMember = mMembers[index].get();
  }
}

kxSeriesImageSource::~kxSeriesImageSource() = default;

kxTiffImageSource& kxSeriesImageSource::Use(kxTiffImageSource& member)
{
  if (!mOpenMembers.Find(&member))
    mOpenMembers.Insert(&member, &member, 0);
  return member;
}

const kxImageGeometry& kxSeriesImageSource::GetGeometry() const
{
  return mGeometry;
}

uint64_t kxSeriesImageSource::GetReadMemoryBound(uint64_t rowsPerRead) const
{
  // The members share one band cache and one member is read at a time;
  // each open member's file keeps a stored band.
  return mWidestMember->GetReadMemoryBound(rowsPerRead, mMaxOpenMembers) +
         rowsPerRead * mBlock[0] * kxGetElementSize(mGeometry.mType);
}

kxImageSource::cDecodeCounts kxSeriesImageSource::GetDecodeCounts() const
{
  return mCache->GetDecodeCounts();
}

uint64_t kxSeriesImageSource::GetHeldBytes() const
{
  uint64_t bytes = mRowBuffer.capacity();
  for (const auto& member : mMembers)
    bytes += member.second->GetHeldBytes();
  return bytes;
}

bool kxSeriesImageSource::PlanDecode(const cRowRead& read, kxTiffDecodeBatch& batch)
{
  if (read.mT >= mGeometry.mSizeT || read.mC >= mGeometry.mSizeC || read.mZ >= mGeometry.mSizeZ ||
      read.mFirstRow > mGeometry.mSizeY || read.mRowCount > mGeometry.mSizeY - read.mFirstRow)
    return true;
  for (uint64_t row = read.mFirstRow; row < read.mFirstRow + read.mRowCount;)
  {
    const uint64_t rowInBlock = row % mBlock[1];
    const uint64_t count = std::min(read.mFirstRow + read.mRowCount - row, mBlock[1] - rowInBlock);
    for (uint64_t blockX = 0; blockX * mBlock[0] < mGeometry.mSizeX; ++blockX)
    {
      auto member = mMembers.find(
        {blockX, row / mBlock[1], read.mZ / mBlock[2], read.mC / mBlock[3], read.mT / mBlock[4]});
      if (member != mMembers.end() && !Use(*member->second)
                                         .PlanDecode({read.mT % mBlock[4], read.mC % mBlock[3],
                                                      read.mZ % mBlock[2], rowInBlock, count, nullptr},
                                                     batch))
        return false;
    }
    row += count;
  }
  return true;
}

void kxSeriesImageSource::DoReadBlock(const std::vector<cRowRead>& reads, const cRunner& run)
{
  if (mBlock[0] == mGeometry.mSizeX)
  {
    // Members as wide as the image: their rows are the target's rows, so
    // the members' strips decode straight into the target as a stack's do.
    const uint64_t rowBytes = mGeometry.mSizeX * kxGetElementSize(mGeometry.mType);
    std::vector<kxTiffImageSource::cSourceRead> ofMembers;
    for (const cRowRead& read : reads)
    {
      for (uint64_t row = read.mFirstRow; row < read.mFirstRow + read.mRowCount;)
      {
        const uint64_t rowInBlock = row % mBlock[1];
        const uint64_t count = std::min(read.mFirstRow + read.mRowCount - row, mBlock[1] - rowInBlock);
        uint8_t* target = static_cast<uint8_t*>(read.mTarget) + (row - read.mFirstRow) * rowBytes;
        auto member = mMembers.find(
          {0, row / mBlock[1], read.mZ / mBlock[2], read.mC / mBlock[3], read.mT / mBlock[4]});
        if (member == mMembers.end())
          std::memset(target, 0, count * rowBytes);
        else
          ofMembers.push_back(
            {member->second.get(),
             {read.mT % mBlock[4], read.mC % mBlock[3], read.mZ % mBlock[2], rowInBlock, count, target}});
        row += count;
      }
    }
    kxTiffImageSource::ReadBlock(
      ofMembers, run, mWidestMember->GetBatchLimitBytes(),
      [this](kxTiffImageSource& member) -> kxTiffImageSource& { return Use(member); });
    return;
  }
  kxTiffDecodeBatch::ReadInBatches(
    reads, run, mWidestMember->GetBatchLimitBytes(),
    [this](const cRowRead& read, kxTiffDecodeBatch& batch) { return PlanDecode(read, batch); },
    [this](const cRowRead& read) {
      ReadRows(read.mT, read.mC, read.mZ, read.mFirstRow, read.mRowCount, read.mTarget);
    });
}

void kxSeriesImageSource::DoReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow,
                                     uint64_t rowCount, void* target)
{
  uint32_t elementSize = kxGetElementSize(mGeometry.mType);
  uint8_t* out = static_cast<uint8_t*>(target);
  uint64_t rowBytes = mGeometry.mSizeX * elementSize;
  uint64_t blockRowBytes = mBlock[0] * elementSize;
  uint64_t row = firstRow;
  while (row < firstRow + rowCount)
  {
    // Rows up to the end of this block row.
    uint64_t blockY = row / mBlock[1];
    uint64_t rowInBlock = row % mBlock[1];
    uint64_t count = std::min(firstRow + rowCount - row, mBlock[1] - rowInBlock);
    uint8_t* segment = out + (row - firstRow) * rowBytes;
    for (uint64_t blockX = 0; blockX * mBlock[0] < mGeometry.mSizeX; ++blockX)
    {
      std::array<uint64_t, 5> index = {blockX, blockY, z / mBlock[2], c / mBlock[3], t / mBlock[4]};
      auto member = mMembers.find(index);
      if (member == mMembers.end())
      {
        for (uint64_t r = 0; r < count; ++r)
          std::memset(segment + r * rowBytes + blockX * blockRowBytes, 0, blockRowBytes);
        continue;
      }
      if (mBlock[0] == mGeometry.mSizeX)
      {
        Use(*member->second)
          .ReadRows(t % mBlock[4], c % mBlock[3], z % mBlock[2], rowInBlock, count, segment);
        continue;
      }
      mRowBuffer.resize(count * blockRowBytes);
      Use(*member->second)
        .ReadRows(t % mBlock[4], c % mBlock[3], z % mBlock[2], rowInBlock, count, mRowBuffer.data());
      for (uint64_t r = 0; r < count; ++r)
        std::memcpy(segment + r * rowBytes + blockX * blockRowBytes,
                    mRowBuffer.data() + r * blockRowBytes, blockRowBytes);
    }
    row += count;
  }
}
