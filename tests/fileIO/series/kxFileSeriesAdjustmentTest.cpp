/*
 * Checks how AdjustFileSeries of a converter reader hands a file series to the series dialog model
 * and takes the answer back. A scripted view is installed as the model's shared instance; when the
 * reader runs it, the view first records what it was given, then edits the model and accepts,
 * rejects or throws. The tests compare that record with the reader's images, layouts and forced
 * voxel size. The script has to be set before AdjustFileSeries is called, because Execute reads it
 * during that call.
 */
#include <fstream>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "kxFileReaderSeriesAdjustable2Dialog.h"
#include "kxPreferencesApplication.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxVoximaConvertFileReader.h"

namespace
{
using cModel = kxFileReaderSeriesAdjustable2Dialog;

// A view that answers as told, after editing the model like a user.
class cScriptedView : public cModel
{
public:
  // The model's state is copied before any edit, so the recorded values never mix with the
  // script's own changes. The throw comes before the edits too. Clearing the layouts comes last,
  // so an earlier edit cannot fill them again.
  bool Execute() override
  {
    ++mShown;
    mInputSeen = GetInputFile();
    mVoxelSizeSeen = GetVoxelSizeVector();
    mArrangementSeen = GetArrangement();
    mLayoutsSeen = GetFileSeriesLayouts();
    if (mThrow)
      throw std::runtime_error("view failed");
    if (mSplit)
      SetCounterDimension(0, kSeriesDimensionF);
    if (mEdit)
      mEdit(*this);
    if (!mVoxelSize.empty())
      SetVoxelSize(mVoxelSize);
    if (mDropLayouts)
      SetFileSeriesLayouts({});
    return mAccept;
  }

  bool mAccept = true;
  bool mSplit = false;
  bool mDropLayouts = false;
  bool mThrow = false;
  std::vector<double> mVoxelSize;
  std::function<void(cModel&)> mEdit;
  int mShown = 0;
  kxString mInputSeen;
  std::vector<double> mVoxelSizeSeen;
  cModel::cArrangement mArrangementSeen;
  std::vector<kxFileSeriesLayout> mLayoutsSeen;
};

class kxFileSeriesAdjustmentTest : public ::testing::Test
{
protected:
  // SetInstance hands the view to the model class and mView stays a plain pointer to it. TearDown
  // gives it up through DeleteInstance, so mView must not be used after that call.
  void SetUp() override
  {
    kxPreferencesApplication::GetInstance()->SetSectionContainer(kxSectionContainer());
    mView = new cScriptedView();
    cModel::SetInstance(mView);
    for (const char* name : {"k_z0.tif", "k_z1.tif", "k_z2.tif"})
    {
      std::ofstream(mFolder + name);
      mFiles.push_back(mFolder + name);
    }
  }
  void TearDown() override { cModel::DeleteInstance(); }

  // The sizes and extents give a computed voxel size of 20 / 100 = 0.2 in X and 5 / 50 = 0.1 in Y,
  // which the voxel size test relies on.
  kxImageDescriptor Series(bool configurable)
  {
    kxImageDescriptor d;
    d.mImagePath = mFiles[0];
    d.mDataSetName = "k_z0";
    d.mFileFormat = "TIFF (series)";
    d.mIsSeriesConfigurable = configurable;
    d.mDimensionSequence = {0, 1, 2, 3, 4};
    d.mDataSizeV = {100, 50, 3, 1, 1};
    d.mExtentMax = {20.0f, 5.0f, 0.0f};
    d.mDependentFiles = mFiles;
    return d;
  }

  kxString mFolder = kxTestSandbox::MakeFolder("adjust");
  std::vector<kxString> mFiles;
  cScriptedView* mView = nullptr;
};

TEST_F(kxFileSeriesAdjustmentTest, AcceptedSplitMakesOneImagePerLayout)
{
  // The input is the second file while the descriptor names the first, so the check on mInputSeen
  // can tell which of the two paths reaches the model.
  kxVoximaConvertFileReader reader(mFiles[1], {Series(true)});
  EXPECT_TRUE(reader.GetFileSeriesLayoutsXml().empty());
  mView->mSplit = true;
  ASSERT_TRUE(reader.AdjustFileSeries());
  EXPECT_EQ(mView->mInputSeen, mFiles[1]);
  EXPECT_EQ(reader.GetNumberOfImages(), 3u);
  EXPECT_EQ(reader.GetFileSeriesLayoutsXml().size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(reader.GetImpl().GetDescriptors()[i].mImagePath, mFiles[i]);
  EXPECT_EQ(reader.GetFileFormat(), "TIFF (series)");
}

struct cArrangementCase
{
  const char* mName;
  std::function<void(cModel&)> mEdit;
  int32_t mLayoutMode;
};

class kxReopenedAdjustmentTest : public kxFileSeriesAdjustmentTest,
                                 public ::testing::WithParamInterface<cArrangementCase>
{
};

// Reopened, the model shows what the reader holds instead of the guess, and
// OK without a change keeps it.
TEST_P(kxReopenedAdjustmentTest, ShowsTheAcceptedArrangementAndOkKeepsIt)
{
  kxVoximaConvertFileReader reader(mFiles[0], {Series(true)});
  mView->mEdit = GetParam().mEdit;
  ASSERT_TRUE(reader.AdjustFileSeries());
  const cModel::cArrangement accepted = mView->GetArrangement();
  const std::vector<kxFileSeriesLayout> layouts = reader.GetFileSeriesLayouts();
  const uint64_t images = reader.GetNumberOfImages();

  mView->mEdit = nullptr;
  ASSERT_TRUE(reader.AdjustFileSeries());
  EXPECT_EQ(mView->mArrangementSeen.mLayoutMode, GetParam().mLayoutMode);
  EXPECT_EQ(mView->mArrangementSeen.mCounterDimensions, accepted.mCounterDimensions);
  EXPECT_EQ(mView->mArrangementSeen.mEntries, accepted.mEntries);
  EXPECT_EQ(mView->mLayoutsSeen, layouts);
  EXPECT_EQ(reader.GetFileSeriesLayouts(), layouts);
  EXPECT_EQ(reader.GetNumberOfImages(), images);
}

INSTANTIATE_TEST_SUITE_P(
  Arrangements, kxReopenedAdjustmentTest,
  ::testing::Values(
    cArrangementCase{"SplitCounter",
                     [](cModel& model) { model.SetCounterDimension(0, kSeriesDimensionF); }, 0},
    cArrangementCase{"EntriesWithoutDelimiter",
                     [](cModel& model) {
                       model.UseLayoutWithoutDelimiter();
                       model.SetEntryDimension(0, model.DimensionToChoice(kSeriesDimensionT));
                     },
                     1}),
  kxTestRowName());

TEST_F(kxFileSeriesAdjustmentTest, NonSeriesInputLeavesTheModelAlone)
{
  kxVoximaConvertFileReader reader(mFiles[0], {Series(false)});
  EXPECT_FALSE(reader.AdjustFileSeries());
  EXPECT_EQ(mView->mShown, 0);
  // An empty input name shows that the reader turns back before filling the model, not merely
  // before showing it.
  EXPECT_EQ(mView->GetInputFile(), "");
}

TEST_F(kxFileSeriesAdjustmentTest, VoxelSizeIsForcedOnlyWhereTheUserChangedIt)
{
  kxVoximaConvertFileReader reader(mFiles[0], {Series(true)});
  reader.SetForcedVoxelSize(0.0, 0.0, 2.0);
  mView->SetVoxelSizeEnabled(true);
  // X repeats the shown 0.2 and so stays at 0.0, which stands for not forced; Y differs from the
  // shown 0.1 and becomes forced at 0.3; Z keeps the 2.0 forced earlier.
  mView->mVoxelSize = {0.2, 0.3, 2.0};
  ASSERT_TRUE(reader.AdjustFileSeries());
  // Shown: the computed X and Y, the forced Z.
  EXPECT_EQ(mView->mVoxelSizeSeen, (std::vector<double>{0.2, 0.1, 2.0}));
  const kxVector3 forced = reader.GetForcedVoxelSize();
  EXPECT_EQ(forced.x, 0.0);
  EXPECT_EQ(forced.y, 0.3);
  EXPECT_EQ(forced.z, 2.0);
}

TEST_F(kxFileSeriesAdjustmentTest, RejectedOrEmptyResultKeepsTheReader)
{
  kxVoximaConvertFileReader reader(mFiles[0], {Series(true)});
  reader.SetForcedVoxelSize(0.0f, 0.0f, 2.0f);
  mView->SetVoxelSizeEnabled(true);
  mView->mVoxelSize = {1.0f, 1.0f, 1.0f};

  // Both runs set the voxel size to 1.0 on the model, so the forced 2.0 at the end shows that the
  // reader takes nothing over from a rejected run or from an accepted one without layouts.
  mView->mAccept = false;
  EXPECT_FALSE(reader.AdjustFileSeries());
  mView->mAccept = true;
  mView->mDropLayouts = true;
  EXPECT_FALSE(reader.AdjustFileSeries());

  EXPECT_EQ(mView->mShown, 2);
  EXPECT_EQ(reader.GetNumberOfImages(), 1u);
  EXPECT_EQ(reader.GetFileFormat(), "TIFF (series)");
  EXPECT_TRUE(reader.GetFileSeriesLayouts().empty());
  EXPECT_EQ(reader.GetForcedVoxelSize().z, 2.0f);
}

TEST_F(kxFileSeriesAdjustmentTest, PlainModelChangesNothing)
{
  // Removes the scripted view, so the reader meets the model's own Execute. TearDown calls
  // DeleteInstance again, so a second call has to be possible.
  cModel::DeleteInstance();
  kxVoximaConvertFileReader reader(mFiles[0], {Series(true)});
  EXPECT_FALSE(reader.AdjustFileSeries());
  EXPECT_TRUE(reader.GetFileSeriesLayouts().empty());
}

TEST_F(kxFileSeriesAdjustmentTest, ViewErrorsPassOn)
{
  kxVoximaConvertFileReader reader(mFiles[0], {Series(true)});
  mView->mThrow = true;
  EXPECT_THROW(reader.AdjustFileSeries(), std::runtime_error);
  // The exception leaves AdjustFileSeries before any result is taken over, so the reader still has
  // its one image.
  EXPECT_EQ(reader.GetNumberOfImages(), 1u);
}
} // namespace
