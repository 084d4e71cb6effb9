/*
 * Checks what kxFileReaderImpl derives from the few values a concrete reader supplies: block
 * positions, voxel size, time points, channel colours and file names. The test reader returns
 * fixed sizes and a dimension sequence, and the base class has to translate between storage order
 * and the order of the dimension codes. In these sequences code 0 is X, 1 is Y, 2 is Z, 3 the
 * channel and 4 the time.
 */
#include <gtest/gtest.h>

#include "kxArgumentException.h"
#include "kxFileReaderImpl.h"
#include "kxFileTools.h"
#include "kxTestSandbox.h"

namespace
{
// A reader of one stored description; sizes in storage order.
class cTestReader : public kxFileReaderImpl
{
public:
  // The three lists run in parallel: entry i of the sizes and of the blocks belongs to the
  // dimension whose code is entry i of the sequence.
  cTestReader(std::vector<int32_t> sequence, std::vector<uint64_t> size, std::vector<uint64_t> block)
    : kxFileReaderImpl("/d/a.tif", true), mSequence(sequence), mSize(size), mBlock(block)
  {
  }

  uint64_t GetActiveImage() override { return mActive; }
  kxString GetReaderExtension() override { return "tif"; }
  kxDataType GetDataType() override { return kxDataType::UInt8; }
  std::vector<int32_t> GetDimensionSequence() override { return mSequence; }
  std::vector<uint64_t> GetDataSizeV() override { return mSize; }
  std::vector<uint64_t> GetDataBlockSizeV() override { return mBlock; }
  // No pixels are read in these tests, so the block access functions do nothing.
  void ReadDataBlock(void*, uint64_t) override {}
  void GoToDataBlock(uint64_t) override {}
  bool GoToNextDataBlock() override { return false; }
  // The lengths are 10.24, 5 and 2, and Z does not start at 0, so a voxel size taken from the
  // maximum alone would come out wrong.
  void GetExtents(kxVector3& minimum, kxVector3& maximum) override
  {
    minimum = {0.0f, 0.0f, 1.0f};
    maximum = {10.24f, 5.0f, 3.0f};
  }
  kxSectionContainer GetParameters() override { return {}; }

  // Public and changeable, so that a test can switch the active image directly.
  uint64_t mActive = 0;
  std::vector<int32_t> mSequence;
  std::vector<uint64_t> mSize;
  std::vector<uint64_t> mBlock;
};
} // namespace

TEST(kxFileReaderImpl, FindsBlocksInStorageOrder)
{
  cTestReader reader({0, 1, 2, 3, 4}, {10, 10, 1, 1, 1}, {4, 4, 1, 1, 1});
  EXPECT_EQ(reader.GetDataBlockIndex(0, 0, 0, 0, 0), 0u);
  // Ten voxels in blocks of four make three blocks per axis, the last one partly filled. X 9 lies
  // in block 2 and Y 5 in block 1, so the index is 2 + 1 * 3 = 5.
  EXPECT_EQ(reader.GetDataBlockIndex(9, 5, 0, 0, 0), 5u);
  EXPECT_EQ(reader.GetNumberOfDataBlocks(), 9u);
  // Counts a full block, 4 * 4, regardless of the partly filled ones at the edge.
  EXPECT_EQ(reader.GetDataBlockVoxelCount(), 16u);

  // Y stored first: it varies fastest.
  cTestReader swapped({1, 0, 2, 3, 4}, {10, 10, 1, 1, 1}, {4, 4, 1, 1, 1});
  // The same voxel as above, but now Y counts singly and X in steps of three.
  EXPECT_EQ(swapped.GetDataBlockIndex(9, 5, 0, 0, 0), 1u + 3u * 2u);
  // The first stored value belongs to code 1, so it moves to position 1 and the second to position
  // 0. The next line takes the way back.
  EXPECT_EQ(swapped.ToDimensionOrder({1, 2, 3, 4, 5}), (std::vector<uint64_t>{2, 1, 3, 4, 5}));
  EXPECT_EQ(swapped.ToStorageOrder({2, 1, 3, 4, 5}), (std::vector<uint64_t>{1, 2, 3, 4, 5}));
}

TEST(kxFileReaderImpl, RefusesMissingCodesAndEmptyBlocks)
{
  // Code 4 is missing, so asking for it, directly or through the time points, has to throw rather
  // than assume a size of 1.
  cTestReader incomplete({0, 1, 2, 3}, {10, 10, 1, 1}, {4, 4, 1, 1});
  EXPECT_THROW(incomplete.GetDimension(4), kxArgumentException);
  EXPECT_THROW(incomplete.GetTimePoints(), kxArgumentException);
  // A block size of 0 would otherwise be a divisor when the blocks are counted.
  cTestReader zeroBlock({0, 1, 2, 3, 4}, {10, 10, 1, 1, 1}, {4, 0, 1, 1, 1});
  EXPECT_THROW(zeroBlock.GetDataBlockIndex(1, 1, 0, 0, 0), kxArgumentException);
  EXPECT_THROW(zeroBlock.GetNumberOfDataBlocks(), kxArgumentException);
}

TEST(kxFileReaderImpl, DerivesVoxelSizeTimesAndColours)
{
  // Z is stored first, so the sizes read X 1024, Y 10, Z 2, three channels and two time points.
  // The voxel size is length over count: 10.24 / 1024 = 0.01, 5 / 10 = 0.5 and 2 / 2 = 1.
  cTestReader reader({2, 0, 1, 3, 4}, {2, 1024, 10, 3, 2}, {1, 1, 1, 1, 1});
  const kxVector3 voxel = reader.GetVoxelSize();
  EXPECT_FLOAT_EQ(voxel.x, 0.01f);
  EXPECT_FLOAT_EQ(voxel.y, 0.5f);
  EXPECT_FLOAT_EQ(voxel.z, 1.0f);

  kxTimeInfo start;
  start.SetJulianDay(0);
  // Without times of its own the reader spaces the points one second apart from Julian day 0.
  // Index 75 gives 75000 ms, although there are just two time points.
  EXPECT_EQ(reader.GetTimePoint(75).GetMillisecondsSince(start), 75000);
  EXPECT_EQ(reader.GetTimePoints().size(), 2u);

  const std::vector<kxColorInfo> colors = reader.GetChannelColors();
  ASSERT_EQ(colors.size(), 3u);
  EXPECT_EQ(colors[0].GetBaseColor().mRed, 1.0f);
  EXPECT_EQ(colors[2].GetBaseColor().mBlue, 1.0f);
  EXPECT_EQ(colors[2].GetBaseColor().mRed, 0.0f);
  // Channel 7 lies past the three that exist and still gets a colour instead of an error.
  EXPECT_EQ(reader.GetChannelColor(7).GetBaseColor().mGreen, 1.0f); // white

  cTestReader single({0, 1, 2, 3, 4}, {4, 4, 1, 1, 1}, {4, 4, 1, 1, 1});
  // A single channel has green in its colour, so it is not shown in the plain red that the first
  // of several gets.
  EXPECT_EQ(single.GetChannelColor(0).GetBaseColor().mGreen, 1.0f);

  // The id has to follow the active image at the time of the call.
  reader.mActive = 2;
  EXPECT_EQ(reader.GetFileImageId(), kxFileImageId("/d/a.tif", 2, 1));
}

TEST(kxFileReaderImpl, ListsOnlyExistingFiles)
{
  cTestReader reader({0, 1, 2, 3, 4}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1});
  const kxString path = kxTestSandbox::MakeFolder("names") + "a b.tif";
  // The file does not exist yet, so the same path gives an empty list here and itself once it is
  // written.
  EXPECT_TRUE(reader.GetFileNames(path).empty());
  kxFileTools::WriteStringIntoFile(path, kxString("x"));
  EXPECT_EQ(reader.GetFileNames(path), std::vector<kxString>{path});
}

TEST(kxFileReaderImpl, NormalizesLengthUnits)
{
  // Short and long names are accepted in any case, as "MM" and "Nanometer" show. An unknown unit
  // such as "feet" gives an empty text, the same as no unit.
  const std::vector<std::pair<kxString, kxString>> cases = {
    {"nm", "nm"}, {"Nanometer", "nm"}, {"um", "um"}, {"micron", "um"}, {"MM", "mm"},
    {"m", "m"},   {"Kilometer", "m"},  {"feet", ""}, {"", ""}};
  for (const auto& [unit, expected] : cases)
    EXPECT_EQ(kxFileReaderImpl::NormalizeLengthUnit(unit), expected) << unit;
}
