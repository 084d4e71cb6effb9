/*
 * Checks a reader that works from a ready list of image descriptors and never opens the path it is
 * given. The active image index selects the descriptor that sizes, voxel size and parameters come
 * from, while the number of images and the file names cover the whole list. Series layouts can
 * replace that list later. Requests for pixel data are refused with an exception, as is an empty
 * list on construction.
 */
#include <limits>

#include <gtest/gtest.h>

#include "kxFileFormatException.h"
#include "kxNotSupportedException.h"
#include "kxVoximaConvertFileReader.h"

namespace
{
// Builds a descriptor whose name counts from 1, so index 1 gives "Image2". The Z extent is 0 on
// purpose: the image has ten planes but no computable Z voxel size.
kxImageDescriptor Image(int32_t index, std::vector<kxString> dependencies)
{
  kxImageDescriptor d;
  d.mImagePath = "/d/a.tif";
  d.mDataSetName = "Image" + std::to_string(index + 1);
  d.mImageIndex = index;
  d.mFileFormat = "TIFF";
  d.mFileConverter = "/opt/VoximaConvert";
  d.mDimensionSequence = {0, 1, 2, 3, 4};
  d.mDataSizeV = {512, 256, 10, 3, 5};
  d.mExtentMax = {12.34567, 25.6, 0.0};
  d.mForcedVoxelSize = {0.1, 0.1, 0.5};
  d.mDependentFiles = std::move(dependencies);
  return d;
}

// The result is a reference, so pass a named container that outlives its use, not a temporary.
const kxString& Value(const kxSectionContainer& parameters, const kxString& key)
{
  return parameters.GetParameter("ConfigurationsInfo", key);
}
} // namespace

TEST(kxVoximaConvertFileReader, BuildsOneContainerPerImage)
{
  kxVoximaConvertFileReader reader("/d/a.tif",
                                   {Image(0, {"b.tif", "a.tif"}), Image(1, {"a.tif", "c.tif"})});
  reader.SetActiveImage(1);
  const kxSectionContainer parameters = reader.GetParameters();
  EXPECT_EQ(parameters.GetParameter("Image", "Name"), "Image2");
  EXPECT_EQ(Value(parameters, "DataSizeV"), "512 256 10 3 5");
  // Every digit: three decimals would change a small extent's voxel size.
  EXPECT_EQ(Value(parameters, "ExtendMaxX"), "12.34567");
  EXPECT_EQ(Value(parameters, "ForcedVoxelSize"), "0.1 0.1 0.5");
  EXPECT_EQ(Value(parameters, "NumberOfImages"), "2");
  EXPECT_EQ(Value(parameters, "ActiveDataSetIndex"), "1");
  EXPECT_FALSE(parameters.HasSection("Info"));

  EXPECT_EQ(reader.GetNumberOfImages(), 2u);
  // Having two images to choose from is enough to need configuration; the next test has a single
  // image that is no adjustable series and needs none.
  EXPECT_TRUE(reader.NeedsConfiguration());
  // The dependencies of both images are merged: {b, a} and {a, c} give a sorted list with a.tif
  // once.
  EXPECT_EQ(reader.GetFileNames(), (std::vector<kxString>{"a.tif", "b.tif", "c.tif"}));
  EXPECT_EQ(reader.GetFileFormat(), "TIFF");
  EXPECT_EQ(reader.GetFileConverter(), "/opt/VoximaConvert");
  const std::array<float, 5> size = reader.GetImageSize();
  // Channels and time points are reported as 1 here, although the descriptor has 3 and 5.
  EXPECT_EQ(size, (std::array<float, 5>{512, 256, 10, 1, 1}));
  // The tolerance covers an extent taken with three decimals as well as one with all digits:
  // 0.00033 / 512 is about 6.4e-7.
  EXPECT_NEAR(reader.GetVoxelSize().x, 12.346f / 512, 1e-6);
  // The extent decides, so Z is 0 here although the descriptor carries a forced Z size of 0.5.
  EXPECT_EQ(reader.GetVoxelSize().z, 0.0f);
}

TEST(kxVoximaConvertFileReader, OrdersImageSizeByTheDimensionSequence)
{
  kxImageDescriptor d = Image(0, {});
  d.mDimensionSequence = {2, 0, 1, 3, 4};
  kxVoximaConvertFileReader reader("/d/a.tif", {d});
  // The sequence starts with 2, 0, 1: the size 512 belongs to Z, 256 to X and 10 to Y.
  EXPECT_EQ(reader.GetImageSize(), (std::array<float, 5>{256, 10, 512, 1, 1}));
  EXPECT_FALSE(reader.NeedsConfiguration());
}

TEST(kxVoximaConvertFileReader, ForcedAxesOverrideComputedOnes)
{
  kxImageDescriptor d = Image(0, {});
  d.mDataSizeV = {2, 2, 2, 1, 1};
  d.mExtentMax = {1.0f, 1.0f, 2.0f};
  kxVoximaConvertFileReader reader("/d/a.tif", {d});
  // The call replaces the forced size of the descriptor on all axes. The zeros therefore uncover
  // the computed X of 1 / 2 = 0.5 instead of the 0.1 set by the helper.
  reader.SetForcedVoxelSize(0.0f, 0.0f, 2.0f);
  kxVector3 effective = reader.GetEffectiveVoxelSize();
  EXPECT_FLOAT_EQ(effective.x, 0.5f);
  EXPECT_FLOAT_EQ(effective.z, 2.0f);
  // Values that are not finite count as not forced, like 0. Z is reset by the same call and
  // returns to its computed 2 / 2 = 1.
  reader.SetForcedVoxelSize(std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), 0.0f);
  effective = reader.GetEffectiveVoxelSize();
  EXPECT_FLOAT_EQ(effective.x, 0.5f);
  EXPECT_FLOAT_EQ(effective.y, 0.5f);
  EXPECT_FLOAT_EQ(effective.z, 1.0f);
}

TEST(kxVoximaConvertFileReader, ActiveImageBeyondTheListHasNoParameters)
{
  kxImageDescriptor d = Image(0, {"/d/a.tif"});
  d.mIsSeriesConfigurable = true;
  d.mIsSceneConfigurable = true;
  kxVoximaConvertFileReader reader("/d/a.tif", {d});
  EXPECT_TRUE(reader.GetImpl().IsFileOfImage("/d/a.tif"));
  // Paths are compared with their case.
  EXPECT_FALSE(reader.GetImpl().IsFileOfImage("/d/A.tif"));
  // One is the first index past the list. The largest number would wrap to 0 if a bounds check
  // added 1 to it, and so pass as valid.
  for (uint64_t index : {uint64_t(1), std::numeric_limits<uint64_t>::max()})
  {
    reader.SetActiveImage(index);
    EXPECT_TRUE(reader.GetParameters().IsEmpty());
    // The list itself is untouched by an invalid index; only what depends on the active image
    // falls back to empty, false or 0.
    EXPECT_EQ(reader.GetNumberOfImages(), 1u);
    EXPECT_FALSE(reader.IsSeriesConfigurable());
    EXPECT_FALSE(reader.GetImpl().IsSceneConfigurable());
    EXPECT_FALSE(reader.GetImpl().IsFileOfImage("/d/a.tif"));
    EXPECT_EQ(reader.GetVoxelSize().x, 0.0f);
  }
}

TEST(kxVoximaConvertFileReader, LayoutsReplaceTheImages)
{
  kxVoximaConvertFileReader reader("/d/a.tif", {Image(0, {})});
  const std::vector<kxFileSeriesLayout> layouts = {
    {{"/d/b.tif", {0, 0, 0, 0, 0}}, {"/d/a.tif", {0, 0, 1, 0, 0}}}, {}};
  reader.GetImpl().SetFileSeriesLayouts(layouts);
  EXPECT_EQ(reader.GetNumberOfImages(), 2u);
  ASSERT_EQ(reader.GetImpl().GetDescriptors().size(), 2u);
  // The image path is the first name in sorted order, a.tif, and not the file at Z 0, which is
  // b.tif. An empty layout still makes an image, with an empty path.
  EXPECT_EQ(reader.GetImpl().GetDescriptors()[0].mImagePath, "/d/a.tif");
  EXPECT_EQ(reader.GetImpl().GetDescriptors()[1].mImagePath, "");
  EXPECT_EQ(reader.GetFileSeriesLayouts(), layouts);
  EXPECT_EQ(reader.GetFileSeriesLayoutsXml()[1], "<FileSeriesLayout></FileSeriesLayout>");
}

TEST(kxVoximaConvertFileReader, RefusesEmptyInputsAndPixelData)
{
  try
  {
    kxVoximaConvertFileReader reader("/d/a.tif", {});
    // Reaching this line means that the constructor accepted the empty list.
    FAIL();
  }
  catch (const kxFileFormatException& e)
  {
    EXPECT_EQ(e.GetDescription(), "Unknown File Format.");
  }
  kxVoximaConvertFileReader reader("/d/a.tif", {Image(0, {})});
  try
  {
    reader.GetImpl().GetDataBlockSizeV();
    FAIL();
  }
  catch (const kxNotSupportedException& e)
  {
    // The text names the method that was called, so a refusal can be traced from the message
    // alone.
    EXPECT_EQ(e.GetDescription(),
              "No implementation for kxVoximaConvertFileReader::cFileReaderImpl::GetDataBlockSizeV");
  }
  EXPECT_THROW(reader.GetImpl().GetChannelColors(), kxNotSupportedException);
}
