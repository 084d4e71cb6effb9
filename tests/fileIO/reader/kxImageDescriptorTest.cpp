/*
 * Checks how image descriptors are read from an XML answer and written back. The helper parses a
 * text into a tree and hands it to the reader, which replaces the content of the given vector and
 * reports by its result whether the root was an Images element. The tests cover a record with its
 * fields filled, the defaults of a bare one, refused roots, and a round trip through the writer
 * with absolute and with relative paths.
 */
#include <gtest/gtest.h>

#include "kxImageDescriptor.h"

namespace
{
bool Read(const kxString& answer, std::vector<kxImageDescriptor>& descriptors)
{
  return kxReadImageDescriptors(kxXmlTree(answer, false, false), descriptors);
}
} // namespace

TEST(kxImageDescriptor, ReadsEveryFieldOfAnImage)
{
  std::vector<kxImageDescriptor> descriptors;
  // Assertions that end the test guard the read and the count, because the lines after them index
  // into the vector.
  ASSERT_TRUE(
    Read("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Images><File path=\"/d/s/img_z0.tif\"/>"
         "<Image path=\"/d/s/img_z0.tif\" baseFileName=\"/d/s/in.tif\" dataSetName=\"Well A1\" "
         "imageIndex=\"3\" isNative=\"1\" fileformat=\"TIFF (series)\" fileconverter=\"/opt/VC\" "
         "isSeriesConfigurable=\"true\" isSceneConfigurable=\"TRUE\" DimensionSequence=\"0 1 2 3 4\" "
         "DataSizeV=\"512 256  3 1\" ExtentMin=\"1 2\" ExtentMax=\"66.56 49.92 15\" "
         "ForcedVoxelSize=\"0 0 0.5\"><FileSeriesLayout><ImageIndex name=\"/d/s/img_z0.tif\" x=\"0\" "
         "y=\"0\" z=\"0\" c=\"0\" t=\"0\"/><ImageIndex name=\"/d/s/img_z1.tif\" x=\"0\" y=\"0\" "
         "z=\"1\" c=\"0\" t=\"0\"/></FileSeriesLayout><FilesDependencies><Dependency "
         "value=\"/d/s/img_z0.tif\"/><Other value=\"/d/s/img_z1.tif\"/><Dependency/>"
         "</FilesDependencies><Warning text=\"the file ends early: no page after page 3 can be read\"/>"
         "<Warning text=\"a &amp; b\"/></Image></Images>",
         descriptors));
  ASSERT_EQ(descriptors.size(), 1u);
  const kxImageDescriptor& d = descriptors[0];
  EXPECT_EQ(d.mImagePath, "/d/s/img_z0.tif");
  EXPECT_EQ(d.mBaseFileName, "/d/s/in.tif");
  EXPECT_EQ(d.mDataSetName, "Well A1");
  EXPECT_EQ(d.mImageIndex, 3);
  EXPECT_TRUE(d.mIsNative);
  EXPECT_EQ(d.mFileFormat, "TIFF (series)");
  EXPECT_EQ(d.mFileConverter, "/opt/VC");
  EXPECT_TRUE(d.mIsSeriesConfigurable);
  // The attribute holds "TRUE" in capitals and reads as false, whereas "1" and "true" above read
  // as true: the comparison minds the case.
  EXPECT_FALSE(d.mIsSceneConfigurable);
  EXPECT_EQ(d.mDimensionSequence, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  // The text is "512 256  3 1" with two blanks in the middle. The empty item between them reads as
  // 0 and keeps its place, so the later sizes do not move up: five values, not four.
  EXPECT_EQ(d.mDataSizeV, (std::vector<uint64_t>{512, 256, 0, 3, 1}));
  EXPECT_FLOAT_EQ(d.mExtentMin.x, 1.0f);
  EXPECT_FLOAT_EQ(d.mExtentMin.y, 2.0f);
  // ExtentMin lists just two numbers, and the component left out stays 0.
  EXPECT_FLOAT_EQ(d.mExtentMin.z, 0.0f);
  EXPECT_FLOAT_EQ(d.mExtentMax.x, 66.56f);
  EXPECT_FLOAT_EQ(d.mExtentMax.z, 15.0f);
  EXPECT_FLOAT_EQ(d.mForcedVoxelSize.z, 0.5f);
  EXPECT_EQ(d.mFileSeriesLayout, (kxFileSeriesLayout{{"/d/s/img_z0.tif", {0, 0, 0, 0, 0}},
                                                     {"/d/s/img_z1.tif", {0, 0, 1, 0, 0}}}));
  // The element called Other counts like a Dependency, and a Dependency without a value adds an
  // empty name instead of being skipped.
  EXPECT_EQ(d.mDependentFiles, (std::vector<kxString>{"/d/s/img_z0.tif", "/d/s/img_z1.tif", ""}));
  // Warnings keep their document order, and the entity in the second one is resolved to a plain
  // ampersand.
  EXPECT_EQ(d.mWarnings,
            (std::vector<kxString>{"the file ends early: no page after page 3 can be read", "a & b"}));
}

TEST(kxImageDescriptor, DefaultsForAnImageWithoutAttributesAndKeepsOrder)
{
  std::vector<kxImageDescriptor> descriptors;
  ASSERT_TRUE(Read("<Images><Image/><Image dataSetName=\"second\"/></Images>", descriptors));
  ASSERT_EQ(descriptors.size(), 2u);
  // An image that names no index gets -1, which can't be mistaken for the first image, index 0.
  EXPECT_EQ(descriptors[0].mImageIndex, -1);
  EXPECT_TRUE(descriptors[0].mDataSizeV.empty());
  EXPECT_TRUE(descriptors[0].mFileSeriesLayout.empty());
  EXPECT_TRUE(descriptors[0].mDependentFiles.empty());
  EXPECT_TRUE(descriptors[0].mWarnings.empty());
  EXPECT_EQ(descriptors[1].mDataSetName, "second");
}

TEST(kxImageDescriptor, OnlyAnImagesRootIsAnAnswer)
{
  // The vector starts with one element, so the checks for emptiness show that the reader clears
  // old content, both on success with no images and on refusal.
  std::vector<kxImageDescriptor> descriptors(1);
  EXPECT_TRUE(Read("<Images><File path=\"a\"/></Images>", descriptors));
  EXPECT_TRUE(descriptors.empty());
  // The root name must match exactly: lower case, the singular, and text that is no XML at all are
  // refused.
  for (const char* text : {"<images/>", "<Image/>", "not xml at all"})
  {
    descriptors.resize(1);
    EXPECT_FALSE(Read(text, descriptors)) << text;
    EXPECT_TRUE(descriptors.empty()) << text;
  }
}

TEST(kxImageDescriptor, WrittenRecordsReadBackEqual)
{
  kxImageDescriptor d;
  d.mImagePath = "/d/a & b.tif";
  d.mBaseFileName = "/d/a & b.tif";
  d.mDataSetName = "cells";
  d.mImageIndex = 1;
  d.mIsSeriesConfigurable = true;
  d.mFileFormat = "TIFF";
  d.mFileConverter = "/opt/VoximaConvert";
  d.mDimensionSequence = {0, 1, 2, 3, 4};
  d.mDataSizeV = {10, 20, 30, 2, 1};
  d.mExtentMax = {1.5f, 2.25f, 3.0f};
  d.mFileSeriesLayout = {{"/d/a & b.tif", {0, 0, 0, 0, 0}}};
  d.mDependentFiles = {"/d/a & b.tif", "/d/c.tif"};

  std::vector<kxImageDescriptor> back;
  // The same record is written twice and the second copy is compared, so a reader that stops after
  // one image or mixes neighbours up would fail.
  ASSERT_TRUE(kxReadImageDescriptors(*kxWriteImageDescriptors({d, d}), back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].mImagePath, d.mImagePath);
  EXPECT_EQ(back[1].mDataSizeV, d.mDataSizeV);
  EXPECT_FLOAT_EQ(back[1].mExtentMax.y, 2.25f);
  EXPECT_EQ(back[1].mFileSeriesLayout, d.mFileSeriesLayout);
  EXPECT_EQ(back[1].mDependentFiles, d.mDependentFiles);
  EXPECT_TRUE(back[1].mIsSeriesConfigurable);

  // With the last argument true, paths are written relative to the folder of the first argument:
  // "/d/c.tif" beside "/d/a & b.tif" becomes "c.tif". Markup in the shortened names is still
  // escaped.
  const kxString relative = kxWriteImageDescriptor(d.mImagePath, d, true)->ToXml();
  EXPECT_NE(relative.find("path=\"a &amp; b.tif\""), kxString::npos) << relative;
  EXPECT_NE(relative.find("value=\"c.tif\""), kxString::npos) << relative;
}
