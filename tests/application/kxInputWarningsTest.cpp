#include "kxInputWarnings.h"

#include <gtest/gtest.h>

#include "kxConverterProtocol.h"
#include "kxFileReaderImpl.h"
#include "kxTestRowName.h"

namespace
{
const kxString kEndsEarly = "the file ends early: no page after page 19 can be read";

// Files at Z 0, 1 and 3 of one column: position Z 2 has none.
const kxFileSeriesLayout kGappedLayout = {
  {"s_z0.tif", {0, 0, 0, 0, 0}}, {"s_z1.tif", {0, 0, 1, 0, 0}}, {"s_z3.tif", {0, 0, 3, 0, 0}}};
// The same files over Z and T as the series window may arrange them: 2 × 3
// positions, three without a file.
const kxFileSeriesLayout kAcceptedLayout = {
  {"s_z0.tif", {0, 0, 0, 0, 0}}, {"s_z1.tif", {0, 0, 1, 0, 0}}, {"s_z3.tif", {0, 0, 0, 0, 2}}};
const kxFileSeriesLayout kWholeLayout = {{"s_z0.tif", {0, 0, 0, 0, 0}}, {"s_z1.tif", {0, 0, 1, 0, 0}}};

struct cInputWarningsCase
{
  const char* mName;
  std::vector<kxImageDescriptor> mImages;
  // Accepted in the series window; none keeps the detected layouts.
  std::vector<kxFileSeriesLayout> mAccepted;
  kxStringList mWarnings;
};

kxImageDescriptor kxDescribedImage(const kxStringList& warnings, const kxFileSeriesLayout& layout)
{
  kxImageDescriptor image;
  image.mWarnings = warnings;
  image.mFileSeriesLayout = layout;
  return image;
}

using kxInputWarningsTest = testing::TestWithParam<cInputWarningsCase>;
} // namespace

TEST_P(kxInputWarningsTest, SaysWhatTheOutputWillLack)
{
  kxJobInfo job;
  job.mImageDescriptors = GetParam().mImages;
  for (const kxFileSeriesLayout& layout : GetParam().mAccepted)
    job.mFileSeriesLayouts.push_back(kxFileReaderImpl::WriteFileSeriesLayout(layout));
  EXPECT_EQ(kxGetInputWarnings(job), GetParam().mWarnings);
}

INSTANTIATE_TEST_SUITE_P(
  Inputs, kxInputWarningsTest,
  testing::Values(
    cInputWarningsCase{"Whole", {kxDescribedImage({}, {})}, {}, {}},
    // Every image of a file says where the file ends: once is enough.
    cInputWarningsCase{"EndsEarlyInTwoImages",
                       {kxDescribedImage({kEndsEarly}, {}), kxDescribedImage({kEndsEarly, ""}, {})},
                       {},
                       {kEndsEarly}},
    cInputWarningsCase{"DetectedSeriesWithAGap",
                       {kxDescribedImage({}, kGappedLayout)},
                       {},
                       {kxConverterProtocol::FormatEmptyPositionsText(1)}},
    cInputWarningsCase{"AcceptedLayoutWithMissingFiles",
                       {kxDescribedImage({}, kWholeLayout)},
                       {kAcceptedLayout},
                       {kxConverterProtocol::FormatEmptyPositionsText(3)}},
    // What the user accepted is what gets converted.
    cInputWarningsCase{
      "AcceptedLayoutFillsTheGap", {kxDescribedImage({}, kGappedLayout)}, {kWholeLayout}, {}},
    cInputWarningsCase{"EndsEarlyAndGap",
                       {kxDescribedImage({kEndsEarly}, kGappedLayout)},
                       {},
                       {kEndsEarly, kxConverterProtocol::FormatEmptyPositionsText(1)}}),
  kxTestRowName());

// An image that converts but is to be looked at (tiles far apart or lost,
// a tile whose two records disagree, the pages after an early end,
// channels and time points read as a plain stack) is told apart from one
// that fails for want of pixels.
TEST(kxImagesToCheckTest, AreFoundInAnyImageAndFailNone)
{
  kxJobInfo job;
  job.mImageDescriptors = {kxDescribedImage({"voxel size unknown on Z"}, {}),
                           kxDescribedImage({kxConverterProtocol::FormatIncompleteImageText("cut")}, {})};
  EXPECT_FALSE(kxHasImagesToCheck(job));
  for (const kxString& part :
       {kEndsEarly, kxConverterProtocol::FormatTilesFarApartText("a tile far off"),
        kxConverterProtocol::FormatOmeMetadataCutText(), kxConverterProtocol::FormatDescriptionCutText(),
        kxConverterProtocol::FormatTilesLostText("a tile's size damaged"),
        kxConverterProtocol::FormatRecordsDisagreeText("a tile at two places")})
  {
    kxJobInfo partly = job;
    partly.mImageDescriptors.push_back(kxDescribedImage({part}, {}));
    EXPECT_TRUE(kxHasImagesToCheck(partly)) << part;
    EXPECT_EQ(kxGetIncompleteImages(partly), std::vector<size_t>{1});
  }
}
namespace
{
const kxString kCut = kxConverterProtocol::FormatIncompleteImageText("the file is cut short");
const kxString kRefused = kxConverterProtocol::FormatUnreadableImageText("image B is JPEG-XR compressed");

struct cLostImagesCase
{
  const char* mName;
  std::vector<kxStringList> mWarnings;
  std::vector<size_t> mLost;
  kxString mNothingWritten;
};

using kxLostImagesTest = testing::TestWithParam<cLostImagesCase>;
} // namespace

// Cut and unreadable images are lost alike; only a file that loses all of
// them writes nothing.
TEST_P(kxLostImagesTest, AreFoundWhateverTheReason)
{
  kxJobInfo job;
  for (const kxStringList& warnings : GetParam().mWarnings)
    job.mImageDescriptors.push_back(kxDescribedImage(warnings, {}));
  EXPECT_EQ(kxGetIncompleteImages(job), GetParam().mLost);
  EXPECT_EQ(kxGetNothingWrittenReason(job.mImageDescriptors), GetParam().mNothingWritten);
}

INSTANTIATE_TEST_SUITE_P(
  Inputs, kxLostImagesTest,
  testing::Values(cLostImagesCase{"None", {}, {}, ""}, cLostImagesCase{"Whole", {{kEndsEarly}}, {}, ""},
                  cLostImagesCase{"SomeLost", {{}, {kRefused}, {kEndsEarly, kCut}}, {1, 2}, ""},
                  cLostImagesCase{"TheOnlyImage",
                                  {{kEndsEarly, kCut}},
                                  {0},
                                  "Image incomplete: the file is cut short."},
                  cLostImagesCase{"EveryImage",
                                  {{kRefused}, {kCut}, {kCut}},
                                  {0, 1, 2},
                                  "None of its 3 images can be converted.\n"
                                  "Image unreadable: image B is JPEG-XR compressed.\n"
                                  "Image incomplete: the file is cut short."}),
  kxTestRowName());
